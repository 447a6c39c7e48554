#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The statements of the program are written once, in the dialect the shared database was
// first designed for ("DELETE * FROM", DateAdd("d", n, x), double-quoted literals, [names],
// named parameters :name), and translated here, in one place, to the dialect of the active
// connection. Callers never see the translated text.
namespace vistemar {

enum class TSqlDialect {
    SQLite,
    PostgreSQL,
};

// A translated statement: positional placeholders ("?") in the text, and the name of the
// parameter behind each placeholder, in order (a name used twice appears twice).
struct TTranslatedSql
{
    QString text;
    QStringList params;
};

// Translates a statement; throws EDatabaseError for a DateAdd interval it does not know or
// a call it cannot parse.
TTranslatedSql TranslateJet(const QString& statement, TSqlDialect dialect);

// Whether the statement only reads (a SELECT), so that running it twice changes nothing.
bool IsReadingStatement(const QString& statement);

// The value to bind for a parameter: date-times become the fixed storage text, Booleans
// become 1/0, Null stays Null.
QVariant ToDbValue(const QVariant& value, TSqlDialect dialect);

} // namespace vistemar
