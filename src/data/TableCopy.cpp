/*
 * Copies a table's rows from one connection to another with their keys, then moves the target's
 * key counter past both the highest copied key and the highest key the source ever handed out.
 * Rows builds one named-parameter INSERT from the schema's fields, feeds it each source row, and
 * treats the first field as the key; lastKey and setLastKey read and write the counter as each
 * dialect keeps it, in sqlite_sequence or in a PostgreSQL serial sequence.
 */
#include "TableCopy.h"

#include "Connection.h"

#include <QStringList>
#include <algorithm>

namespace vistemar::TableCopy {

namespace {

// The highest key the table ever handed out (also of deleted rows), or 0.
qint64 lastKey(TConnection& c, const QString& table, const QString& keyField)
{
    TParams p;
    if (c.Dialect() == TSqlDialect::SQLite) {
        // AUTOINCREMENT keeps it in sqlite_sequence even when the row is gone.
        if (!c.TableExists(QStringLiteral("sqlite_sequence")))
            return 0;
        p.Set(QStringLiteral("t"), table);
        // lower() on both sides matches the table's name in any case.
        QSqlQuery q = c.Execute(
            QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name) = lower(:t)"), p);
        return q.next() ? q.value(0).toLongLong() : 0;
    }
    // PostgreSQL folds unquoted names to lower case, so the names are lowered before lookup.
    p.Set(QStringLiteral("t"), table.toLower());
    p.Set(QStringLiteral("k"), keyField.toLower());
    QSqlQuery q = c.Execute(QStringLiteral("SELECT pg_sequence_last_value(CAST(pg_get_serial_"
                                           "sequence(:t, :k) AS regclass))"),
                            p);
    return q.next() ? q.value(0).toLongLong() : 0;
}

void setLastKey(TConnection& c, const QString& table, const QString& keyField, qint64 last)
{
    TParams p;
    p.Set(QStringLiteral("n"), last);
    if (c.Dialect() == TSqlDialect::SQLite) {
        // The inserts with their keys made the table's row in sqlite_sequence.
        p.Set(QStringLiteral("t"), table);
        // Only raises the counter (seq < :n), never lowers one already past `last`.
        c.Execute(QStringLiteral("UPDATE sqlite_sequence SET seq = :n WHERE lower(name) = "
                                 "lower(:t) AND seq < :n"),
                  p);
        // Adds the table's row when no insert has made one.
        c.Execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT :t, :n WHERE NOT "
                                 "EXISTS (SELECT 1 FROM sqlite_sequence WHERE lower(name) = "
                                 "lower(:t))"),
                  p);
        return;
    }
    p.Set(QStringLiteral("t"), table.toLower());
    p.Set(QStringLiteral("k"), keyField.toLower());
    // setval makes the next key n + 1.
    c.Execute(QStringLiteral("SELECT setval(pg_get_serial_sequence(:t, :k), :n)"), p);
}

} // namespace

qint64 Count(TConnection& c, const QString& table)
{
    QSqlQuery q = c.Execute(QStringLiteral("SELECT Count(*) FROM %1").arg(table));
    return q.next() ? q.value(0).toLongLong() : 0;
}

QList<Schema::TTableDef> PresentTables(TConnection& c)
{
    QList<Schema::TTableDef> present;
    for (const Schema::TTableDef& table : Schema::Tables()) {
        if (c.TableExists(table.name))
            present << table;
    }
    return present;
}

int Rows(TConnection& from, TConnection& to, const Schema::TTableDef& tableDef)
{
    const QString& table = tableDef.name;
    QStringList cols;
    for (const TFieldDef& f : tableDef.fields)
        cols << f.name;
    QStringList params;
    for (const QString& c : cols)
        params << QLatin1Char(':') + c;
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    // Ordered by the key, so rows go in as the source numbered them.
    QSqlQuery rows = from.Execute(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                      .arg(cols.join(QStringLiteral(", ")), table, cols.first()));
    int n = 0;
    while (rows.next()) {
        TParams p;
        for (int i = 0; i < cols.size(); ++i)
            p.Set(cols.at(i), rows.value(i));
        to.Execute(insert, p);
        ++n;
    }
    QSqlQuery max = to.Execute(QStringLiteral("SELECT Max(%1) FROM %2").arg(cols.first(), table));
    // Example: copied keys end at 40 but the source once gave 45 (rows 41 to 45 deleted): last is
    // 45, so the next new key is 46.
    const qint64 last =
        std::max(max.next() ? max.value(0).toLongLong() : 0, lastKey(from, table, cols.first()));
    // Zero means no key was ever given; the counter is left as it is.
    if (last > 0)
        setLastKey(to, table, cols.first(), last);
    return n;
}

} // namespace vistemar::TableCopy
