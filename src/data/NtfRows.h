#pragma once

#include <QDateTime>
#include <QSqlRecord>
#include <QString>

// The statements that change the state of notification rows outside their generation:
// taking a row for a run, writing its outcome, finding rows whose run died, and putting a
// row back into the queue by hand. Each is one conditional UPDATE, atomic on every database,
// so several workstations and the queue service can share a queue.
namespace vistemar {

class TConnection;

namespace NtfRows {

// The queue's table, for the change notice that tells the other workstations' views.
const QString& Table();

// The begin of a work (invalid: the work is gone).
QDateTime WorkBegin(TConnection& db, int dtId);

// Writes the state a run decided for a row it took (PDt := now). Only a row still taken,
// or marked interrupted meanwhile by another run, changes; the same write may be repeated
// safely. False when the row is in neither state (it was put back by hand, or deleted).
//
// WriteOutcome stays prepared on the connection (TConnection::ExecuteKept) and does not
// tell the other workstations: the caller sends the change notice. Its commit, and the
// step's below, do not wait for the disk (TUnsyncedCommits): the main thread of
// the program, which writes them, never waits for a sync in a run. An end of the program
// keeps them; they are on the disk within a second or so (SQLite: the log's copier thread
// syncs it; the server: its WAL writer). A power failure may take back the last second of a
// run: a row then waits again (sent again) or stays taken ("Отправка прервана" later).
bool WriteOutcome(TConnection& db, int ntfId, int sts, const QDateTime& now);

// The step between two rows of a run: writes the outcome of the row sent last (`doneId` 0:
// none; as WriteOutcome) and takes the next row (`ntfId` 0: none), both by one
// kept statement whose commit does not wait for the disk. An error leaves both undone. On
// the server the statement also sets its own commit unsynced and sends the change notice
// for both writes (when either changed a row); SQLite's file tells by itself.
struct TStep
{
    bool written = false; // the outcome was written
    bool claimed = false; // the next row was taken
    QDateTime workBegin;  // the begin of the taken row's work (invalid: gone, or not taken)
    // On the server, the written row as it is now, every column (empty: not written, or
    // on SQLite, where the view's re-read of the row costs less).
    QSqlRecord done;
};
//
// Taking a row changes it only while it waits (0 -> 1, PDt := now), so of two runs that try
// one row at once exactly one gets it; a run with no outcome to write passes `doneId` 0.
TStep WriteOutcomeAndClaim(TConnection& db, int doneId, int doneSts, const QDateTime& doneAt,
                           int ntfId, const QDateTime& now);

// Marks "Отправка прервана" every row still taken although it was taken before `takenBefore`
// (or has no PDt): its run has ended without an outcome. PDt keeps the moment it was taken.
// Returns the number of rows marked.
int MarkInterrupted(TConnection& db, const QDateTime& takenBefore);

// Puts an interrupted or failed row back into the queue: waiting, due now, not processed.
// False when the row is in another state (or gone); nothing changes then. Tells the other
// workstations' views.
bool Requeue(TConnection& db, int ntfId, const QDateTime& now);

} // namespace NtfRows
} // namespace vistemar
