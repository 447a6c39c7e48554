#pragma once

#include <QDateTime>
#include <QString>
#include <memory>

namespace vistemar {

class TConnection;

// Putting a backup (or any SQLite file of the program) in place of the shared database.
namespace Restore {

// Opens an SQLite file of the program to read its rows, after DbCheck::UnfitBackup found it
// fit; throws EDatabaseError naming the file and why it is not (an archive of pg_dump
// included). The file itself is never
// changed: it is opened read-only, and one of an older schema is copied into `scratchDir`
// (a folder the caller removes afterwards) and upgraded there.
std::unique_ptr<TConnection> OpenBackup(const QString& file, const QString& scratchDir);

// Whether another process has the SQLite file open: every connection to a file with a
// write-ahead log holds a read lock on its log index ("-shm") for as long as it is open.
// Must not be asked while this process has the file open (a POSIX lock is dropped when any
// descriptor of its file is closed).
bool SQLiteInUse(const QString& file);

// How many other client sessions are connected to the server database of `server`.
int OtherSessions(TConnection& server);

// The safety copy's name beside the database `target` of a restore made at `at`:
// "Vistemar-before-restore-2026-12-17-080000.mdb" for ".../Vistemar.mdb".
QString SafetyName(const QString& target, const QDateTime& at);

// Puts the backup in place of the SQLite file `target`. The backup is checked and copied
// beside the target under a temporary name (and upgraded there when older); the target is
// refused while another process has it open (SQLiteInUse); the current file moves aside to
// its SafetyName (with a log it may have), and the new one is renamed into place. The
// returned safety copy is empty when there was no target. Throws EDatabaseError or
// EFileError; nothing is changed then.
QString IntoSQLite(const QString& backup, const QString& target);

// Replaces every row of the server database with the backup's, in one transaction, after a
// safety backup of the server (Backup::WriteTo, named by SafetyName) to `safetyFolder`;
// refused while other sessions are connected. A backup of the program is checked and copied
// row by row; an archive of pg_dump is checked with pg_restore (readable, the four tables, a
// known schema version) and restored by it, `server` connected again afterwards. Returns the
// safety copy.
QString IntoServer(const QString& backup, TConnection& server, const QString& safetyFolder);

} // namespace Restore
} // namespace vistemar
