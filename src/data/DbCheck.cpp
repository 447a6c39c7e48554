/*
 * Examines a database of the program and reports on its health, and decides whether a file can
 * serve as a backup. Check works through the checks in order: storage integrity (SQLite files
 * only), the first-release tables, the schema version, row counts, then three consistency queries
 * on works and notifications. It fills a TReport with facts and problems, and stops early when a
 * table is missing or the schema is newer. UnfitBackup runs only the first three gates and returns
 * the first reason as one sentence. The query helpers add their findings through listRows, which
 * names at most kListed rows.
 */
#include "DbCheck.h"

#include "Connection.h"
#include "SchemaUpgrade.h"
#include "TableCopy.h"
#include "core/Exceptions.h"
#include "core/NtfQueue.h"

#include <QDateTime>

namespace vistemar::DbCheck {

namespace {

// The tables of the first release, which every database of the program holds.
const QStringList kFirstTables = {QStringLiteral("tbMstr"), QStringLiteral("tbDT"),
                                  QStringLiteral("tbNtf"), QStringLiteral("tbCfg")};

// How many rows of a list are named before "... and N more".
constexpr int kListed = 20;

// A stored date-time as the administrator reads it: text on SQLite, a timestamp on the server.
QString timeText(const QVariant& v)
{
    // Null shows as "-". Text is cut to 16 characters, the length of the yyyy-MM-dd HH:mm form, so
    // both storage kinds print alike.
    if (v.isNull())
        return QStringLiteral("-");
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return v.toString().left(16);
}

// The storage's own complaints; empty when it has none. A server keeps its own storage
// sound, so only an SQLite file is checked.
QStringList integrity(TConnection& c)
{
    // A server always gets an empty list, so callers must check the dialect to tell "intact" from
    // "not checked".
    if (c.Dialect() != TSqlDialect::SQLite)
        return {};
    QStringList found;
    try {
        // The argument caps how many errors SQLite reports, here kListed. A sound file returns a
        // single row, "ok".
        QSqlQuery q = c.Execute(QStringLiteral("PRAGMA integrity_check(%1)").arg(kListed));
        while (q.next())
            found << q.value(0).toString();
    } catch (const EDatabaseError& e) {
        // The error message becomes the only complaint, so Check reports the damage instead of
        // stopping.
        return {e.message()}; // a file too damaged to be checked at all
    }
    // Only a result that is exactly one "ok" row counts as clean.
    if (found == QStringList{QStringLiteral("ok")})
        return {};
    return found;
}

// Adds the rows of `q` (all of them read, so the count is exact) to problems, at most kListed
// of them named.
template<typename Line>
void listRows(QSqlQuery& q, const QString& heading, Line line, QStringList& problems)
{
    QStringList lines;
    int n = 0;
    // Every row is counted, but only the first 20 are named. With 23 rows the heading says 23, 20
    // lines follow, then "... and 3 more".
    while (q.next()) {
        if (++n <= kListed)
            lines << QStringLiteral("  ") + line(q);
    }
    // With no rows, not even the heading is added.
    if (n == 0)
        return;
    problems << heading.arg(n);
    problems << lines;
    if (n > kListed)
        problems << QStringLiteral("  ... and %1 more").arg(n - kListed);
}

// Works 10 (8:00-10:00) and 11 (9:00-11:00) pair as a=10, b=11 because 9:00 falls in [8:00,
// 10:00). The reverse fails because 8:00 is before 9:00. Works 12 and 13, both starting at 8:00,
// match both ways, and WHERE keeps only a=12, b=13. A work whose master is missing is still
// listed, with an empty name.
void overlaps(TConnection& c, QStringList& problems)
{
    // Two works of a master overlap when one begins inside the other; each pair once (the
    // later begin, or the higher number at the same begin). The index on (Mstr, BeginDT)
    // makes it one range look-up per work.
    QSqlQuery q = c.Execute(QStringLiteral(
        "SELECT a.DTID, b.DTID, a.Mstr, m.MstrNm, a.BeginDT, a.EndDT, b.BeginDT, b.EndDT "
        "FROM (tbDT AS a INNER JOIN tbDT AS b ON b.Mstr = a.Mstr AND b.DTID <> a.DTID "
        "AND b.BeginDT >= a.BeginDT AND b.BeginDT < a.EndDT) "
        "LEFT JOIN tbMstr AS m ON m.MstrID = a.Mstr "
        "WHERE b.BeginDT > a.BeginDT OR b.DTID > a.DTID "
        "ORDER BY a.BeginDT, a.DTID, b.DTID"));
    listRows(
        q, QStringLiteral("%1 pair(s) of works of one master overlap:"),
        [](QSqlQuery& r) {
            // Columns 0-7 are a's number, b's number, the master, its name, a's begin and end,
            // then b's begin and end.
            return QStringLiteral("master %1 \"%2\": work %3 (%4 - %5) and work %6 (%7 - %8)")
                .arg(r.value(2).toString(), r.value(3).toString(), r.value(0).toString(),
                     timeText(r.value(4)), timeText(r.value(5)), r.value(1).toString(),
                     timeText(r.value(6)), timeText(r.value(7)));
        },
        problems);
}

// Only waiting or processing notifications for a vanished work are problems. Those in any other
// state are just counted as a fact.
void orphans(TConnection& c, QStringList& facts, QStringList& problems)
{
    TParams p;
    p.Set(QStringLiteral("waiting"), int(nsWaiting));
    p.Set(QStringLiteral("busy"), int(nsProcessing));
    QSqlQuery q =
        c.Execute(QStringLiteral("SELECT n.NtfID, n.DT, n.Sts, n.SDt FROM tbNtf AS n "
                                 "WHERE (n.Sts = :waiting OR n.Sts = :busy) AND NOT EXISTS "
                                 "(SELECT 1 FROM tbDT AS d WHERE d.DTID = n.DT) ORDER BY n.NtfID"),
                  p);
    listRows(
        q,
        QStringLiteral("%1 notification(s) waiting to be sent for a work that no longer "
                       "exists:"),
        [](QSqlQuery& r) {
            return QStringLiteral("notification %1 (state %2, due %3) for work %4")
                .arg(r.value(0).toString(), r.value(2).toString(), timeText(r.value(3)),
                     r.value(1).toString());
        },
        problems);
    QSqlQuery old = c.Execute(
        QStringLiteral("SELECT Count(*) FROM tbNtf AS n WHERE n.Sts <> :waiting AND n.Sts <> "
                       ":busy AND NOT EXISTS (SELECT 1 FROM tbDT AS d WHERE d.DTID = n.DT)"),
        p);
    // Count(*) always yields one row; the guard gives 0 if the query returns none.
    const qint64 kept = old.next() ? old.value(0).toLongLong() : 0;
    if (kept > 0)
        facts << QStringLiteral("%1 processed notification(s) keep the number of a deleted work "
                                "(as they should)")
                     .arg(kept);
}

void inProgress(TConnection& c, QStringList& problems)
{
    TParams p;
    p.Set(QStringLiteral("busy"), int(nsProcessing));
    // The work's existence is not checked here, so a processing notification for a deleted work is
    // listed both here and by orphans.
    QSqlQuery q = c.Execute(QStringLiteral("SELECT NtfID, DT, SDt, PDt FROM tbNtf WHERE Sts = "
                                           ":busy ORDER BY NtfID"),
                            p);
    listRows(
        q,
        QStringLiteral("%1 notification(s) left \"in progress\" (a sending run ended without "
                       "their outcome):"),
        [](QSqlQuery& r) {
            return QStringLiteral("notification %1 for work %2, due %3, taken %4")
                .arg(r.value(0).toString(), r.value(1).toString(), timeText(r.value(2)),
                     timeText(r.value(3)));
        },
        problems);
}

} // namespace

QString MissingTable(TConnection& c)
{
    // Tables are tested in a fixed order and the first missing one is returned. All present gives
    // an empty string.
    for (const QString& table : kFirstTables) {
        if (!c.TableExists(table))
            return table;
    }
    return {};
}

TReport Check(TConnection& c)
{
    TReport report;
    const QStringList damaged = integrity(c);
    // The dialect is tested before the list, because a server's empty list means "not checked".
    if (c.Dialect() != TSqlDialect::SQLite)
        report.facts << QStringLiteral("storage: kept by the server %1").arg(c.DatabaseName());
    else if (damaged.isEmpty())
        report.facts << QStringLiteral("storage: the file is intact");
    else {
        report.problems << QStringLiteral("the file is damaged (SQLite's integrity check):");
        for (const QString& line : damaged)
            report.problems << QStringLiteral("  ") + line;
    }

    const QString missing = MissingTable(c);
    // The remaining checks query these tables, so without them the report ends here.
    if (!missing.isEmpty()) {
        report.problems << QStringLiteral("the database has no table %1; it is not a database "
                                          "of the program")
                               .arg(missing);
        return report;
    }
    const int version = SchemaUpgrade::Version(c);
    // A newer schema also ends the report, since the later queries assume this program's schema.
    if (version > SchemaUpgrade::CurrentVersion) {
        report.problems << QStringLiteral("schema version %1 is newer than this program's "
                                          "(%2); check it with the newer program")
                               .arg(version)
                               .arg(SchemaUpgrade::CurrentVersion);
        return report;
    }
    // An older schema is reported only as a fact, not as a problem.
    if (version < SchemaUpgrade::CurrentVersion)
        report.facts << QStringLiteral("schema version %1 (the program brings it to %2 at its "
                                       "next start, or \"vistemarctl upgrade\")")
                            .arg(version)
                            .arg(SchemaUpgrade::CurrentVersion);
    else
        report.facts << QStringLiteral("schema version %1 (this program's)").arg(version);

    QStringList rows;
    for (const Schema::TTableDef& table : TableCopy::PresentTables(c))
        rows << QStringLiteral("%1 %2").arg(table.name).arg(TableCopy::Count(c, table.name));
    report.facts << QStringLiteral("rows: ") + rows.join(QStringLiteral(", "));

    // The order of these calls fixes the order of the sections in the report.
    overlaps(c, report.problems);
    orphans(c, report.facts, report.problems);
    inProgress(c, report.problems);
    return report;
}

// Uses the same gates as Check, but an older schema is accepted. Row counts and consistency are
// not examined, and on a server only the tables and version are tested.
QString UnfitBackup(TConnection& c)
{
    const QStringList damaged = integrity(c);
    if (!damaged.isEmpty())
        return QStringLiteral("the file is damaged (SQLite's integrity check: %1)")
            .arg(damaged.join(QStringLiteral("; ")));
    const QString missing = MissingTable(c);
    if (!missing.isEmpty())
        return QStringLiteral("it has no table %1; it is not a database of the program")
            .arg(missing);
    const int version = SchemaUpgrade::Version(c);
    if (version > SchemaUpgrade::CurrentVersion)
        return QStringLiteral("it was made by a newer program (schema version %1, this program "
                              "knows versions up to %2)")
            .arg(version)
            .arg(SchemaUpgrade::CurrentVersion);
    return {};
}

} // namespace vistemar::DbCheck
