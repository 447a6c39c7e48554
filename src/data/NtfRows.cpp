#include "NtfRows.h"

#include "Connection.h"
#include "core/DateTime.h"
#include "core/NtfQueue.h"
#include "core/Value.h"

#include <QSqlQuery>

namespace vistemar::NtfRows {

namespace {

const QString kTable = QStringLiteral("tbNtf");

// Taking a row: only a row still waiting changes, so of two runs that try one row at once
// exactly one gets the row back. The begin of its work comes with it, read in the same
// statement.
const QString kClaimSQL =
    QStringLiteral("UPDATE tbNtf SET Sts = 1, PDt = :pDt WHERE (NtfID = :pNtfID) AND (Sts = 0) "
                   "RETURNING (SELECT tbDT.BeginDT FROM tbDT WHERE tbDT.DTID = tbNtf.DT);");
const QString kWorkBeginSQL = QStringLiteral("SELECT BeginDT FROM tbDT WHERE DTID = :pDTID;");
const QString kOutcomeSQL = QStringLiteral(
    "UPDATE tbNtf SET Sts = :pSts, PDt = :pDt WHERE (NtfID = :pNtfID) AND (Sts IN (1, 5));");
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

bool Claim(TConnection& db, int ntfId, const QDateTime& now, QDateTime& workBegin)
{
    const TUnsyncedCommits unsynced(db);
    bool claimed = false;
    workBegin = {};
    db.ExecuteKept(kClaimSQL, rowParams(ntfId, now), [&](QSqlQuery& query) {
        claimed = query.next();
        if (claimed)
            workBegin = dateTimeOf(query.value(0));
    });
    return claimed;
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
