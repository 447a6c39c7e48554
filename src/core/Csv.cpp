/*
 * Quotes single fields, joins them into CRLF-ended lines, and writes a whole table through
 * QSaveFile; WriteFile sends every row through Line, and Line sends every field through Field.
 */
#include "Csv.h"

#include "Exceptions.h"

#include <QSaveFile>

namespace vistemar::Csv {

QString Field(const QString& value)
{
    static const QString special = QStringLiteral(",;\"\r\n");
    // Blanks at either end force quotes, so " a" is written as "\" a\"" and a reader that trims
    // does not lose them.
    bool quote = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    for (const QChar c : value) {
        if (special.contains(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return value;
    QString out = value;
    // Inner quotes are doubled before wrapping: a"b becomes "a""b".
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString Line(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields)
        quoted << Field(f);
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

void WriteFile(const QString& fileName, const QStringList& header, const QList<QStringList>& rows)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit().
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(
            QStringLiteral("Не удалось создать файл \"%1\": %2").arg(fileName, file.errorString()));
    QByteArray text("\xEF\xBB\xBF");
    text += Line(header).toUtf8();
    for (const QStringList& row : rows)
        text += Line(row).toUtf8();
    // A short write or a failed commit throws with QSaveFile's own error text; without a commit,
    // the temporary file is discarded.
    if (file.write(text) != text.size() || !file.commit())
        throw EFileError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                             .arg(fileName, file.errorString()));
}

} // namespace vistemar::Csv
