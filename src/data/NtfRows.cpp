#include "NtfRows.h"

#include "Connection.h"
#include "core/NtfQueue.h"

namespace vistemar::NtfRows {

namespace {

const QString kTable = QStringLiteral("tbNtf");

// Taking a row: only a row still waiting changes, so of two runs that try one row at once
// exactly one sees a changed row.
const QString kClaimSQL =
    QStringLiteral("UPDATE tbNtf SET Sts = 1, PDt = :pDt WHERE (NtfID = :pNtfID) AND (Sts = 0);");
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

} // namespace

bool Claim(TConnection& db, int ntfId, const QDateTime& now)
{
    if (db.ExecuteUpdateUnsynced(kClaimSQL, rowParams(ntfId, now)) != 1)
        return false;
    // The other workstations' queue views show the row as taken.
    db.NotifyChange(kTable);
    return true;
}

bool WriteOutcome(TConnection& db, int ntfId, int sts, const QDateTime& now)
{
    TParams params = rowParams(ntfId, now);
    params.Set(QStringLiteral("pSts"), sts);
    const bool written = db.ExecuteUpdateUnsynced(kOutcomeSQL, params) == 1;
    db.NotifyChange(kTable);
    return written;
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
