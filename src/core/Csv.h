#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Comma-separated text as RFC 4180 writes it: CRLF line ends, a field in double quotes when
// it holds a comma, a semicolon (the separator of spreadsheets in Russian settings), a quote,
// a line break or blanks at its ends, with a quote inside written twice.
namespace vistemar::Csv {

QString Field(const QString& value);
QString Line(const QStringList& fields); // with the closing CRLF

// Writes the header line and the rows as UTF-8 with a byte order mark (spreadsheet programs
// read Cyrillic right only with it). The file is replaced only once everything is written;
// a failure throws EFileError and leaves an existing file as it was.
void WriteFile(const QString& fileName, const QStringList& header, const QList<QStringList>& rows);

} // namespace vistemar::Csv
