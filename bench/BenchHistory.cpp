/*
 * Builds large histories inside the database. A series i = 0 .. :n - 1 is turned into rows by
 * INSERT ... SELECT, with dates worked out in SQL from the parameter :start. FillHistory inserts
 * masters, then works, then two messages per work, all in one transaction. StoredBytes reads back
 * how many bytes the tables and their indexes take.
 */
#include "BenchHistory.h"

#include "core/DateTime.h"
#include "data/Connection.h"

#include <QSqlQuery>

namespace vistemar::bench {

namespace {

constexpr int kMasters = 20;
constexpr int kWorksPerDay = 8; // per master
constexpr int kWaitingWorks = 250;

// A message of a salon's usual length.
const QString kMsg = QStringLiteral(
    "Здравствуйте! Вы записаны в салон на стрижку к мастеру. Ждём вас в назначенное время. "
    "Если планы изменятся, позвоните нам, пожалуйста.");

} // namespace

int InsertMasters(TConnection& db, const QString& prefix, int count)
{
    // Returns the key of master 0, or 0 when count is 0. Callers reach the others as first + k,
    // which holds only when the keys come out consecutive.
    int first = 0;
    for (int m = 0; m < count; ++m) {
        TParams p;
        p.Set(QStringLiteral("n"),
              QStringLiteral("%1 %2").arg(prefix).arg(m, 2, 10, QLatin1Char('0')));
        const int id = db.ExecuteInsert(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (:n);"),
                                        p, QStringLiteral("MstrID"))
                           .toInt();
        if (m == 0)
            first = id;
    }
    return first;
}

TSeriesSql SeriesSql(bool lite)
{
    // On SQLite the series is a recursive CTE placed before the INSERT: it starts at 0 and adds 1
    // while i + 1 < :n. On PostgreSQL, generate_series in the FROM clause gives the series and
    // `with` stays empty.
    if (lite)
        return {QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s "
                               "WHERE i + 1 < :n) "),
                QStringLiteral(" FROM s")};
    return {QString(), QStringLiteral(" FROM generate_series(0, :n - 1) AS s(i)")};
}

QString HoursAfterStart(bool lite, const QString& hours)
{
    // SQLite turns :start into epoch seconds, adds hours * 3600 and converts back; QString::arg
    // leaves '%s' alone because only %1 is replaced. PostgreSQL adds an interval instead. With a
    // 09:00 start and hours = 49, both give 10:00 two days later.
    return lite ? QStringLiteral("datetime(strftime('%s', :start) + (%1) * 3600, 'unixepoch')")
                      .arg(hours)
                : QStringLiteral("(CAST(:start AS TIMESTAMP) + (%1) * INTERVAL '1 hour')")
                      .arg(hours);
}

void FillHistory(TConnection& db, QDate lastDay, int works)
{
    const bool lite = db.Dialect() == TSqlDialect::SQLite;
    // The day count rounds up at 160 works a day: works = 1000 gives (1000 + 159) / 160 = 7. The
    // last work, i = 999, is then on day 6 at 10:00, the day before lastDay.
    const int days = (works + kMasters * kWorksPerDay - 1) / (kMasters * kWorksPerDay);
    TTransaction transaction(db);
    const int firstMaster = InsertMasters(db, QStringLiteral("История"), kMasters);
    TParams p;
    p.Set(QStringLiteral("start"), MakeDateTime(lastDay.addDays(-days), QTime(9, 0)));
    p.Set(QStringLiteral("n"), works);
    p.Set(QStringLiteral("m0"), firstMaster);
    p.Set(QStringLiteral("msg"), kMsg);
    // Work i: master i mod 20, slot (i / 20) mod 8 of day i / 160; its begin in hours after
    // `start` is day * 24 + slot.
    const QString hours = QStringLiteral("((i / %1) * 24 + (i / %2) % %3)")
                              .arg(kMasters * kWorksPerDay)
                              .arg(kMasters)
                              .arg(kWorksPerDay);
    // For i = 345 the work goes to master :m0 + 5. Its day is 345 / 160 = 2 and its slot is (345 /
    // 20) % 8 = 1, so it begins 49 hours after :start.
    const TSeriesSql seriesSql = SeriesSql(lite);
    const QString& series = seriesSql.with;
    const QString& from = seriesSql.from;
    const auto at = [lite](const QString& h) { return HoursAfterStart(lite, h); };
    db.Execute(
        series +
            QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, ClntTel, Txt) "
                           "SELECT :m0 + i % %1, %2, %3, 'Клиент ' || i, '+7 900 000-00-00', "
                           "'Стрижка'")
                .arg(kMasters)
                .arg(at(hours), at(hours + QStringLiteral(" + 1"))) +
            from + QStringLiteral(";"),
        p);
    // The booking message, added and sent three days before the work, and the reminder, added
    // then and sent a day before; the last works' messages wait.
    const QString firstWork = QStringLiteral("(SELECT MIN(DTID) FROM tbDT WHERE Mstr >= :m0)");
    // Pass 0 writes the booking messages, due 72 hours before the work, and pass 1 the reminders,
    // due 24 hours before; both are added 72 hours before. DT is the smallest DTID of these
    // masters plus i, which pairs message i with work i when the work keys are consecutive. For n
    // = 1000, works 0 .. 749 get PDt equal to the due time and Sts 2, while 750 .. 999 keep PDt
    // NULL and Sts 0.
    for (int reminder = 0; reminder < 2; ++reminder) {
        const QString due =
            at(hours + (reminder ? QStringLiteral(" - 24") : QStringLiteral(" - 72")));
        db.Execute(series +
                       QStringLiteral("INSERT INTO tbNtf (DT, Recv, Sbj, Msg, ADt, SDt, PDt, Sts) "
                                      "SELECT %1 + i, 'client@example.org', 'Салон', :msg, %2, "
                                      "%3, CASE WHEN i < :n - %4 THEN %3 END, "
                                      "CASE WHEN i < :n - %4 THEN 2 ELSE 0 END")
                           .arg(firstWork, at(hours + QStringLiteral(" - 72")), due)
                           .arg(kWaitingWorks) +
                       from + QStringLiteral(";"),
                   p);
    }
    transaction.Commit();
    // Statistics are renewed only on PostgreSQL, and only after the commit, so ANALYZE sees the
    // new rows.
    if (!lite)
        db.ExecuteScript({QStringLiteral("ANALYZE tbDT;"), QStringLiteral("ANALYZE tbNtf;")});
}

TStoredBytes StoredBytes(TConnection& db)
{
    TStoredBytes bytes;
    // The names are lower case because the SQLite query lowers tbl_name and PostgreSQL folds the
    // unquoted name cast to regclass.
    const QStringList tables = {QStringLiteral("tbmstr"), QStringLiteral("tbdt"),
                                QStringLiteral("tbntf"), QStringLiteral("tbcfg")};
    if (db.Dialect() == TSqlDialect::SQLite) {
        // dbstat lists the file's pages by table or index name. Summing pgsize per schema entry
        // and matching on tbl_name also counts each listed table's indexes, and the type = 'index'
        // column picks which total they go to.
        QSqlQuery q = db.Execute(QStringLiteral(
            "SELECT lower(tbl_name), type = 'index', (SELECT SUM(pgsize) FROM dbstat d "
            "WHERE d.name = m.name) FROM sqlite_schema m WHERE type IN ('table', 'index');"));
        while (q.next()) {
            if (!tables.contains(q.value(0).toString()))
                continue;
            (q.value(1).toBool() ? bytes.indexes : bytes.rows) += q.value(2).toLongLong();
        }
    } else {
        for (const QString& t : tables) {
            TParams p;
            p.Set(QStringLiteral("t"), t);
            // pg_table_size counts the table without its indexes, and pg_indexes_size counts those
            // separately. A missing row leaves both totals unchanged.
            QSqlQuery q = db.Execute(QStringLiteral("SELECT pg_table_size(CAST(:t AS regclass)), "
                                                    "pg_indexes_size(CAST(:t AS regclass));"),
                                     p);
            if (q.next()) {
                bytes.rows += q.value(0).toLongLong();
                bytes.indexes += q.value(1).toLongLong();
            }
        }
    }
    return bytes;
}

} // namespace vistemar::bench
