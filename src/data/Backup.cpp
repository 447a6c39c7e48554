/*
 * Writes consistent backups of the database into a folder and keeps only the newest of them.
 * WriteTo picks the method: VACUUM INTO for an SQLite file, pg_dump for a server when it is
 * available, or otherwise copyServer, which copies one snapshot into a new SQLite file. Each copy
 * is built under a ".part" name, restricted, synced to disk and then renamed. Write creates the
 * folder, names the file by the clock and prunes. RunDaily skips the day when MadeOn finds a
 * backup, then connects and calls Write. List, Prune and MadeOn all rely on names of Stem's form.
 */
#include "Backup.h"

#include "Clients.h"
#include "Connection.h"
#include "PgDump.h"
#include "Schema.h"
#include "SchemaUpgrade.h"
#include "TableCopy.h"
#include "core/AppFiles.h"
#include "core/Clock.h"
#include "core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistemar::Backup {

namespace {

const QString kSection = QStringLiteral("Backup");

// A ".part" file never matches this pattern, so an unfinished copy is never listed, pruned or
// counted by MadeOn.
QString backupPattern()
{
    return QStringLiteral("^Vistemar-\\d{4}-\\d{2}-\\d{2}-\\d{4}\\.(mdb|pgdump)$");
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Makes the file readable by its owner and group only, in the group of `groupOf`
// when the user may give it that group (a member of it, or root).
void restrict(const QString& fileName, const QString& groupOf)
{
    struct stat like = {};
    // An owner of uid_t(-1) leaves the owner as it is. A failed stat or chown is passed over and
    // the file keeps the user's default group, but a failed chmod throws.
    if (!groupOf.isEmpty() && ::stat(encoded(groupOf).constData(), &like) == 0) [[maybe_unused]]
        const int ignored = ::chown(encoded(fileName).constData(), uid_t(-1), like.st_gid);
    if (::chmod(encoded(fileName).constData(), 0640) != 0)
        throw EFileError(QStringLiteral("не удалось задать права доступа к файлу \"%1\": %2")
                             .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
}

// A file made by a connection of the program keeps a write-ahead log; a backup is turned
// back to a plain file, so that a reader needs no log index beside it.
void plainJournal(const QString& fileName)
{
    // The unique connection name keeps this from clashing with other connections. The inner block
    // ends db and q before removeDatabase, which wants no handle still alive.
    const QString name = QStringLiteral("backup-") + QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(fileName);
        QSqlQuery q(db);
        const bool ok = db.open() && q.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        // The error comes from the query when the file opened, otherwise from the open itself.
        const QString why = ok ? QString() : (db.isOpen() ? q.lastError() : db.lastError()).text();
        q.finish();
        db.close();
        if (!ok) {
            QSqlDatabase::removeDatabase(name);
            throw EDatabaseError(QStringLiteral("не удалось завершить резервную копию \"%1\": %2")
                                     .arg(fileName, why));
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// The rows of the server in one snapshot into the new SQLite file `temp`.
void copyServer(TConnection& server, const QString& temp)
{
    // The version is checked before the file is created, so a too-new server leaves nothing
    // behind.
    const int version = SchemaUpgrade::Version(server);
    if (version > SchemaUpgrade::CurrentVersion)
        throw ESchemaTooNew(server.DatabaseName(), version);
    TConnection file;
    file.CreateSQLite(temp);
    Schema::Create(file);
    // Every table is read in the same snapshot; the workstations go on writing meanwhile.
    server.Execute(QStringLiteral("START TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    try {
        TTransaction t(file);
        file.Execute(QStringLiteral("DELETE * FROM tbCfg"));
        for (const Schema::TTableDef& table : TableCopy::PresentTables(server))
            TableCopy::Rows(server, file, table);
        Clients::Rebuild(file); // the clients' keys, derived from the works
        t.Commit();
        // The file's transaction commits before the server's snapshot ends. On any exception the
        // server is rolled back, and WriteTo's handler removes the partial file.
        server.Execute(QStringLiteral("COMMIT"));
    } catch (...) {
        server.Execute(QStringLiteral("ROLLBACK"));
        throw;
    }
    // The connection is closed first, because plainJournal opens the same file under its own
    // connection.
    file.Disconnect();
    plainJournal(temp);
}

} // namespace

void SyncFile(const QString& fileName)
{
    // A read-only descriptor is enough for fsync, which is why this also works on the folder
    // synced by WriteTo.
    const int fd = ::open(encoded(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // errno is saved before close can overwrite it.
        const int e = errno;
        if (fd >= 0)
            ::close(fd);
        throw EFileError(QStringLiteral("не удалось записать файл \"%1\" на диск: %2")
                             .arg(fileName, QString::fromLocal8Bit(std::strerror(e))));
    }
    ::close(fd);
}

QString Stem(const QDateTime& at)
{
    return QStringLiteral("Vistemar-%1").arg(at.toString(QStringLiteral("yyyy-MM-dd-HHmm")));
}

QStringList List(const QString& folder)
{
    static const QRegularExpression name(backupPattern());
    QStringList found;
    for (const QString& f : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        if (name.match(f).hasMatch())
            found << QDir(folder).filePath(f);
    }
    return found; // the name's date and time sort as text
}

QStringList Prune(const QString& folder, int keep)
{
    QStringList removed;
    if (keep <= 0)
        return removed;
    const QStringList all = List(folder);
    // Deletion runs over the oldest names first. With 16 backups and keep 14, i takes 0 and 1. A
    // file that cannot be removed is left in place and not reported.
    for (qsizetype i = 0; i + keep < all.size(); ++i) {
        if (QFile::remove(all.at(i)))
            removed << all.at(i);
    }
    return removed;
}

QString WriteTo(TConnection& c, const QString& stem, const QString& groupOf, QString* note)
{
    const bool sqlite = c.Dialect() == TSqlDialect::SQLite;
    // pg_dump is only tried for a server. An SQLite file always gets VACUUM INTO.
    bool dump = !sqlite && PgDump::Available();
    QString fileName = stem + (dump ? QStringLiteral(".pgdump") : QStringLiteral(".mdb"));
    const QString temp = fileName + QStringLiteral(".part");
    // This removes a leftover from an interrupted run, so the O_EXCL create below can succeed.
    QFile::remove(temp);
    try {
        if (sqlite) {
            // VACUUM INTO takes an empty file; made here first, nobody else may read it.
            const int fd =
                ::open(encoded(temp).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0)
                throw EFileError(QStringLiteral("не удалось создать файл \"%1\": %2")
                                     .arg(temp, QString::fromLocal8Bit(std::strerror(errno))));
            ::close(fd);
            // The mode and group are set while the file is still empty, before VACUUM INTO fills
            // it.
            restrict(temp, groupOf);
            TParams p;
            p.Set(QStringLiteral("f"), temp);
            c.Execute(QStringLiteral("VACUUM INTO :f"), p);
        } else {
            if (dump) {
                try {
                    PgDump::Dump(c.Server(), temp);
                } catch (const EDatabaseError& e) {
                    // pg_dump older than the server, say: the program's own copy instead.
                    QFile::remove(temp);
                    if (note)
                        *note = e.message();
                    // The fallback renames the target to ".mdb", so the file's extension always
                    // matches the method that produced it.
                    dump = false;
                    fileName = stem + QStringLiteral(".mdb");
                }
            }
            if (!dump)
                copyServer(c, temp);
            restrict(temp, groupOf);
        }
        // The data is flushed before the rename, so the final name never refers to unflushed
        // content. rename replaces any existing file of that name.
        SyncFile(temp);
        if (std::rename(encoded(temp).constData(), encoded(fileName).constData()) != 0)
            throw EFileError(
                QStringLiteral("не удалось переименовать \"%1\" в \"%2\": %3")
                    .arg(temp, fileName, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    // Syncing the folder's entries makes the rename itself durable.
    SyncFile(QFileInfo(fileName).absolutePath());
    return fileName;
}

TResult Write(TConnection& c, const QString& folder, int keep)
{
    // This is checked before mkpath, so only a folder created here has its group and mode changed.
    const bool made = !QFileInfo(folder).isDir();
    if (!QDir().mkpath(folder))
        throw EFileError(QStringLiteral("не удалось создать папку \"%1\"").arg(folder));
    // A folder made in the group's shared folder (/var/lib/Vistemar) is the group's too:
    // every member's workstation or service writes the day's backup into it.
    struct stat parent = {};
    // The folder takes its parent's group only when that parent is group-writable, as a shared
    // folder is.
    if (made && ::stat(encoded(QFileInfo(folder).absolutePath()).constData(), &parent) == 0 &&
        (parent.st_mode & S_IWGRP)) {
        [[maybe_unused]] const int ignored =
            ::chown(encoded(folder).constData(), uid_t(-1), parent.st_gid);
        ::chmod(encoded(folder).constData(), 02770);
    }
    TResult result;
    // A server has no database file, so the backup takes the group of the backup folder itself.
    const QString groupOf =
        c.Dialect() == TSqlDialect::SQLite ? c.DatabaseName() : QDir(folder).absolutePath();
    result.file =
        WriteTo(c, QDir(folder).absoluteFilePath(Stem(Clock::Now())), groupOf, &result.note);
    // Pruning runs after the write, so the new backup counts among the kept ones.
    result.removed = Prune(folder, keep);
    return result;
}

bool MadeOn(const QString& folder, QDate day)
{
    // The prefix "Vistemar-YYYY-MM-DD" matches a backup from any hour of that day.
    const QString prefix = QStringLiteral("Vistemar-") + day.toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList all = List(folder);
    return std::any_of(all.cbegin(), all.cend(), [&prefix](const QString& f) {
        return QFileInfo(f).fileName().startsWith(prefix);
    });
}

TSettings ReadSettings(const TAppFiles& files)
{
    TSettings s;
    const QString beside = QFileInfo(files.DBFileName).absolutePath();
    s.folder = QDir(beside).filePath(QStringLiteral("backup"));
    if (files.WsIni) {
        const QString dir = files.WsIni->ReadString(kSection, QStringLiteral("Dir"), {}).trimmed();
        if (!dir.isEmpty())
            s.folder = QDir(beside).absoluteFilePath(dir);
        s.keep = files.WsIni->ReadInteger(kSection, QStringLiteral("Keep"), DefaultKeep);
    }
    return s;
}

TDailyJob DailyJob(const TAppFiles& files)
{
    TDailyJob job;
    job.db = ReadDbSettings(files.WsIni.get(), files.SecretKeyFileName());
    job.file = files.DBFileName;
    job.settings = ReadSettings(files);
    return job;
}

std::optional<TResult> RunDaily(const TDailyJob& job, QDate today)
{
    // The check comes before connecting, so a day already backed up opens no connection.
    if (MadeOn(job.settings.folder, today))
        return std::nullopt;
    TConnection c;
    if (job.db.driver == TDbDriver::SQLite)
        c.ConnectSQLiteReadOnly(job.file);
    else
        c.ConnectPostgreSQL(job.db.server);
    return Write(c, job.settings.folder, job.settings.keep);
}

} // namespace vistemar::Backup
