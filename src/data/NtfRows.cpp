#include "NtfRows.h"

#include "ChangeChannel.h"
#include "Connection.h"
#include "Schema.h"
#include "core/DateTime.h"
#include "core/NtfQueue.h"
#include "core/Value.h"

#include <QSqlQuery>

namespace vistemar::NtfRows {

namespace {

const QString kTable = QStringLiteral("tbNtf");

const QString kWorkBeginSQL = QStringLiteral("SELECT BeginDT FROM tbDT WHERE DTID = :pDTID;");
const QString kOutcomeSQL = QStringLiteral(
    "UPDATE tbNtf SET Sts = :pSts, PDt = :pDt WHERE (NtfID = :pNtfID) AND (Sts IN (1, 5));");
// The outcome of one row and the claim of the next, as one statement (the two rows differ:
// a row is taken before its outcome exists), so both are one commit. On the server its
// commit skips the disk's sync (local to the statement's own transaction) and the change
// notice goes out with it when a row changed; it begins with WITH, so a lost connection
// never repeats it. SQLite has no UPDATE inside WITH: there one UPDATE changes both rows
// and returns each row it changed (a taken row with its work's begin). The server's also
// returns the written row whole, as the notifications view reads it (udsNtf's refreshSQL),
// so the view takes it from there instead of a second round trip; on SQLite reading the row
// again costs less than the columns of both rows returned.
const QString& stepPgSQL()
{
    static const QString sql =
        QStringLiteral(
            "WITH done AS (UPDATE tbNtf SET Sts = :pSts, PDt = :pDoneDt "
            "WHERE (NtfID = :pDoneID) AND (Sts IN (1, 5)) RETURNING %1), "
            "taken AS (UPDATE tbNtf SET Sts = 1, PDt = :pDt WHERE (NtfID = :pNtfID) AND "
            "(Sts = 0) RETURNING (SELECT tbDT.BeginDT FROM tbDT WHERE tbDT.DTID = tbNtf.DT) AS "
            "BeginDT) "
            "SELECT (SELECT count(*) FROM taken) AS Claimed, (SELECT BeginDT FROM taken) AS "
            "BeginDT, set_config('synchronous_commit', 'off', true) AS Unsynced, "
            "(SELECT count(*) FROM (SELECT pg_notify(:pChannel, :pTable) WHERE EXISTS (SELECT 1 "
            "FROM done) OR EXISTS (SELECT 1 FROM taken)) AS told) AS Told, %2 "
            "FROM (SELECT 1) AS one LEFT JOIN done ON TRUE;")
            .arg(Schema::Columns(Schema::NtfFields()),
                 Schema::Columns(Schema::NtfFields(), QStringLiteral("done.")));
    return sql;
}
const QString kStepSQL = QStringLiteral(
    "UPDATE tbNtf SET Sts = CASE WHEN Sts = 0 THEN 1 ELSE :pSts END, "
    "PDt = CASE WHEN Sts = 0 THEN :pDt ELSE :pDoneDt END "
    "WHERE ((NtfID = :pDoneID) AND (Sts IN (1, 5))) OR ((NtfID = :pNtfID) AND (Sts = 0)) "
    "RETURNING NtfID, (SELECT tbDT.BeginDT FROM tbDT WHERE tbDT.DTID = tbNtf.DT);");
const QString kInterruptedSQL =
    QStringLiteral("UPDATE tbNtf SET Sts = 5 WHERE (Sts = 1) AND ((PDt IS NULL) OR (PDt < :pDt));");
const QString kRequeueSQL =
    QStringLiteral("UPDATE tbNtf SET Sts = 0, SDt = :pDt, PDt = NULL WHERE (NtfID = :pNtfID) AND "
                   "((Sts = 5) OR (Sts > 10));");

TParams rowParams(int ntfId, const QDateTime& now)
{
    TParams params;
    params.Set(QStringLiteral("pNtfID"), ntfId);
    params.Set(QStringLiteral("pDt"), now);
    return params;
}

// A date-time as the database returns it: the server's own type, SQLite's stored text.
QDateTime dateTimeOf(const QVariant& value)
{
    if (IsNull(value))
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return NormalizeDateTime(value.toDateTime());
    return DateTimeFromDbText(value.toString());
}

} // namespace

const QString& Table()
{
    return kTable;
}

QDateTime WorkBegin(TConnection& db, int dtId)
{
    TParams params;
    params.Set(QStringLiteral("pDTID"), dtId);
    QDateTime begin;
    db.ExecuteKept(kWorkBeginSQL, params, [&](QSqlQuery& query) {
        if (query.next())
            begin = dateTimeOf(query.value(0));
    });
    return begin;
}

bool WriteOutcome(TConnection& db, int ntfId, int sts, const QDateTime& now)
{
    const TUnsyncedCommits unsynced(db);
    TParams params = rowParams(ntfId, now);
    params.Set(QStringLiteral("pSts"), sts);
    return db.ExecuteKept(kOutcomeSQL, params) == 1;
}

TStep WriteOutcomeAndClaim(TConnection& db, int doneId, int doneSts, const QDateTime& doneAt,
                           int ntfId, const QDateTime& now)
{
    TParams params = rowParams(ntfId, now);
    params.Set(QStringLiteral("pDoneID"), doneId);
    params.Set(QStringLiteral("pSts"), doneSts);
    params.Set(QStringLiteral("pDoneDt"), doneAt);
    TStep step;
    if (db.Dialect() == TSqlDialect::PostgreSQL) {
        params.Set(QStringLiteral("pChannel"), ChangeChannel());
        params.Set(QStringLiteral("pTable"), kTable);
        db.ExecuteKept(stepPgSQL(), params, [&](QSqlQuery& query) {
            if (!query.next())
                return;
            step.claimed = query.value(0).toInt() == 1;
            step.workBegin = dateTimeOf(query.value(1));
            // The written row's columns follow the four above; all null: nothing written.
            step.written = !query.isNull(4);
            if (step.written)
                step.done = query.record();
        });
        return step;
    }
    const TUnsyncedCommits unsynced(db);
    db.ExecuteKept(kStepSQL, params, [&](QSqlQuery& query) {
        while (query.next()) {
            const int id = query.value(0).toInt();
            if (id == ntfId) {
                step.claimed = true;
                step.workBegin = dateTimeOf(query.value(1));
            } else if (id == doneId) {
                step.written = true;
            }
        }
    });
    return step;
}

int MarkInterrupted(TConnection& db, const QDateTime& takenBefore)
{
    TParams params;
    params.Set(QStringLiteral("pDt"), takenBefore);
    const int marked = db.ExecuteUpdate(kInterruptedSQL, params);
    if (marked > 0)
        db.NotifyChange(kTable);
    return marked;
}

bool Requeue(TConnection& db, int ntfId, const QDateTime& now)
{
    static_assert(nsInterrupted == 5 && nsFailedBase == 10, "kRequeueSQL names the states");
    if (db.ExecuteUpdate(kRequeueSQL, rowParams(ntfId, now)) != 1)
        return false;
    db.NotifyChange(kTable);
    return true;
}

} // namespace vistemar::NtfRows
