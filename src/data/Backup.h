#pragma once

#include "DbSettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vistemar {

class TConnection;
class TIniStore;
struct TAppFiles;

// Backups of the shared database: consistent copies written while workstations keep
// working. A backup is an SQLite file of the program ("Vistemar-2026-12-17-0800.mdb") that
// `vistemarctl restore`, `copy` and `check` read like a database, or of a server database,
// when Debian's pg_dump is installed, an archive of pg_dump's custom format
// ("Vistemar-2026-12-17-0800.pgdump") that `restore` puts back on a server.
namespace Backup {

// How many backups a folder keeps when nothing else is said.
inline constexpr int DefaultKeep = 14;

// "Vistemar-YYYY-MM-DD-HHMM" for the moment `at` (wall clock): a backup's name without its
// extension.
QString Stem(const QDateTime& at);
// The backups in `folder` (names of Stem's form with ".mdb" or ".pgdump" only), oldest
// first.
QStringList List(const QString& folder);
// Removes the oldest backups of `folder` beyond `keep` (0 keeps all); returns their paths.
QStringList Prune(const QString& folder, int keep);

// Writes a consistent copy of the database of `c` to `stem` plus its extension and returns
// that file (an existing one is replaced): an SQLite file through VACUUM INTO, which reads
// one snapshot while other connections go on writing (".mdb"); a server database through
// pg_dump when it is installed (".pgdump", one snapshot too), else, or when pg_dump fails
// (an older pg_dump than the server, say; `note` then says why), table by table inside one
// repeatable-read snapshot into a new SQLite file of the same schema, keys and key
// counters kept (".mdb"). The copy is made under a temporary name beside the file and
// renamed when complete (a failure leaves nothing), synced to disk, with mode 0640 and the
// group of `groupOf` (the database file, or the folder for a server) where the user may
// give it. Throws EDatabaseError or EFileError. Must run outside a transaction of `c`.
QString WriteTo(TConnection& c, const QString& stem, const QString& groupOf,
                QString* note = nullptr);

struct TResult
{
    QString file;        // the backup written
    QStringList removed; // older backups removed beyond keep
    QString note;        // why pg_dump was not used although installed, or empty
};
// WriteTo a new Stem(now) in `folder` (created when missing), then Prune(folder, keep).
TResult Write(TConnection& c, const QString& folder, int keep);

// Whether `folder` holds a backup made on `day`.
bool MadeOn(const QString& folder, QDate day);

// The daily backup's settings, section "Backup" of the workstation file: "Dir" (the
// folder; default: "backup" in the folder of the SQLite file, which is where it would be
// for a server too: /var/lib/Vistemar/backup for the installed program; a relative Dir is
// taken from there) and "Keep" (default DefaultKeep).
struct TSettings
{
    QString folder;
    int keep = DefaultKeep;
};
TSettings ReadSettings(const TAppFiles& files);

// The daily backup of a workstation's database, read from its files on the calling thread
// so that RunDaily may run on another.
struct TDailyJob
{
    TDbSettings db;
    QString file; // the SQLite file (db.driver SQLite)
    TSettings settings;
};
TDailyJob DailyJob(const TAppFiles& files);
// Writes the day's backup unless the folder holds one made on `today` already (nullopt
// then). Connects on its own, on the calling thread: an SQLite file read-only, a server as
// the workstation does. Throws EDatabaseError or EFileError.
std::optional<TResult> RunDaily(const TDailyJob& job, QDate today);

// Flushes a file (or a folder's entries) to the disk; throws EFileError.
void SyncFile(const QString& fileName);

} // namespace Backup
} // namespace vistemar
