#include "Restore.h"

#include "Backup.h"
#include "Clients.h"
#include "Connection.h"
#include "DbCheck.h"
#include "PgDump.h"
#include "SchemaUpgrade.h"
#include "TableCopy.h"
#include "core/Clock.h"
#include "core/Exceptions.h"
#include "core/GroupShare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistemar::Restore {

namespace {

// SQLite's lock byte in the log index that every open connection holds shared (its "dead
// man switch": the last connection to close finds it free).
constexpr off_t kShmOpenLockByte = 128;

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool renameFile(const QString& from, const QString& to)
{
    return std::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

EDatabaseError inUse(const QString& target)
{
    return EDatabaseError(
        QStringLiteral("\"%1\" is open in another program (a workstation or the queue service); "
                       "close the program on every workstation and stop the service "
                       "(systemctl stop vistemar-queue), then restore again; nothing was changed")
            .arg(target));
}

// The target's owner group and mode for the new file, then the folder's group rules.
void likeTarget(const QString& file, const QString& target)
{
    struct stat st = {};
    if (::stat(encoded(target).constData(), &st) == 0) {
        [[maybe_unused]] const int ignored =
            ::chown(encoded(file).constData(), uid_t(-1), st.st_gid);
        ::chmod(encoded(file).constData(), st.st_mode & 0777);
    }
    ShareWithFolderGroup(file);
}

// Copies an SQLite file with the log a process may have left beside it (committed changes
// not yet in the file), so that it is read without writing anything beside the original:
// opening a file kept with a log would make the log and its index there.
void copyForReading(const QString& file, const QString& copy)
{
    if (!QFileInfo(file).isFile())
        throw EFileError(QStringLiteral("\"%1\" not found").arg(file));
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(copy + QLatin1String(suffix));
    const QString log = file + QStringLiteral("-wal");
    if (!QFile::copy(file, copy) ||
        (QFileInfo(log).isFile() && !QFile::copy(log, copy + QStringLiteral("-wal"))))
        throw EFileError(QStringLiteral("cannot copy \"%1\" to \"%2\"").arg(file, copy));
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Connects to the copy of `original` and refuses it unless it is fit to be restored.
void checked(TConnection& c, const QString& copy, const QString& original)
{
    try {
        c.ConnectSQLite(copy);
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(
            QStringLiteral("\"%1\" cannot be restored: %2").arg(original, e.message()));
    }
    const QString unfit = DbCheck::UnfitBackup(c);
    if (!unfit.isEmpty())
        throw EDatabaseError(QStringLiteral("\"%1\" cannot be restored: %2").arg(original, unfit));
}

EDatabaseError serverDump(const QString& file)
{
    return EDatabaseError(QStringLiteral("\"%1\" is an archive of a server database (pg_dump); "
                                         "it goes back to a server only, with \"vistemarctl "
                                         "restore\" on a workstation of the server")
                              .arg(file));
}

// Refuses an archive of pg_dump that pg_restore cannot read, that lacks a table of the
// first release, or whose schema is newer than this program.
void checkDump(const QString& file)
{
    QString why;
    try {
        const QStringList tables = PgDump::Tables(file);
        for (const char* table : {"tbmstr", "tbdt", "tbntf", "tbcfg"}) {
            if (why.isEmpty() && !tables.contains(QLatin1String(table)))
                why = QStringLiteral("it has no table %1; it is not a database of the program")
                          .arg(QLatin1String(table));
        }
        const int version = why.isEmpty() ? PgDump::Version(file) : 0;
        if (version > SchemaUpgrade::CurrentVersion)
            why = QStringLiteral("it was made by a newer program (schema version %1, this program "
                                 "knows versions up to %2)")
                      .arg(version)
                      .arg(SchemaUpgrade::CurrentVersion);
    } catch (const EDatabaseError& e) {
        why = QStringLiteral("the archive is damaged (%1)").arg(e.message());
    }
    if (!why.isEmpty())
        throw EDatabaseError(QStringLiteral("\"%1\" cannot be restored: %2").arg(file, why));
}

} // namespace

std::unique_ptr<TConnection> OpenBackup(const QString& file, const QString& scratchDir)
{
    if (PgDump::IsDump(file))
        throw serverDump(file);
    const QString copy = QDir(scratchDir).filePath(QStringLiteral("backup.mdb"));
    copyForReading(file, copy);
    auto c = std::make_unique<TConnection>();
    checked(*c, copy, file);
    SchemaUpgrade::Upgrade(*c);
    return c;
}

bool SQLiteInUse(const QString& file)
{
    const int fd = ::open(encoded(file + QStringLiteral("-shm")).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // no log index: no connection with a write-ahead log
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShmOpenLockByte;
    lock.l_len = 1;
    const bool asked = ::fcntl(fd, F_GETLK, &lock) == 0;
    ::close(fd);
    return asked && lock.l_type != F_UNLCK;
}

int OtherSessions(TConnection& server)
{
    QSqlQuery q = server.Execute(
        QStringLiteral("SELECT Count(*) FROM pg_stat_activity WHERE datname = current_database() "
                       "AND pid <> pg_backend_pid() AND backend_type = 'client backend'"));
    return q.next() ? q.value(0).toInt() : 0;
}

QString SafetyName(const QString& target, const QDateTime& at)
{
    const QFileInfo info(target);
    return info.dir().filePath(
        QStringLiteral("%1-before-restore-%2.%3")
            .arg(info.completeBaseName(), at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")),
                 info.suffix().isEmpty() ? QStringLiteral("mdb") : info.suffix()));
}

QString IntoSQLite(const QString& backup, const QString& targetName)
{
    const QString target = QFileInfo(targetName).absoluteFilePath();
    if (PgDump::IsDump(backup))
        throw serverDump(backup);
    const bool haveTarget = QFileInfo::exists(target);
    if (haveTarget && SQLiteInUse(target))
        throw inUse(target);

    // The backup is copied beside the target, and that copy is checked and put in place.
    const QString temp = target + QStringLiteral(".restore");
    copyForReading(backup, temp);
    try {
        QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::WriteGroup);
        if (haveTarget)
            likeTarget(temp, target);
        else
            ShareWithFolderGroup(temp);
        TConnection fresh;
        checked(fresh, temp, QFileInfo(backup).absoluteFilePath());
        SchemaUpgrade::Upgrade(fresh);
        fresh.Disconnect(); // the log folded into the file and removed
        Backup::SyncFile(temp);
    } catch (...) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(temp + QLatin1String(suffix));
        throw;
    }

    QString safety;
    if (haveTarget) {
        if (SQLiteInUse(target)) {
            QFile::remove(temp);
            throw inUse(target);
        }
        safety = SafetyName(target, Clock::Now());
        if (!renameFile(target, safety)) {
            const QString why = systemError();
            QFile::remove(temp);
            throw EFileError(QStringLiteral("cannot move \"%1\" aside to \"%2\": %3; nothing was "
                                            "changed")
                                 .arg(target, safety, why));
        }
        // A log left by a process that ended without closing belongs to the old file.
        if (QFileInfo::exists(target + QStringLiteral("-wal")))
            renameFile(target + QStringLiteral("-wal"), safety + QStringLiteral("-wal"));
        QFile::remove(target + QStringLiteral("-shm"));
    }
    if (!renameFile(temp, target)) {
        const QString why = systemError();
        if (haveTarget)
            renameFile(safety, target);
        QFile::remove(temp);
        throw EFileError(QStringLiteral("cannot rename \"%1\" to \"%2\": %3; the database was "
                                        "left as it was")
                             .arg(temp, target, why));
    }
    return safety;
}

QString IntoServer(const QString& backup, TConnection& server, const QString& safetyFolder)
{
    // A file of the program is checked in a copy; an archive of pg_dump by pg_restore.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw EFileError(QStringLiteral("cannot create a temporary folder"));
    const bool dump = PgDump::IsDump(backup);
    std::unique_ptr<TConnection> from;
    if (dump)
        checkDump(backup);
    else
        from = OpenBackup(backup, scratch.path());
    const int others = OtherSessions(server);
    if (others > 0)
        throw EDatabaseError(
            QStringLiteral("%1 other session(s) are connected to %2 (workstations or the queue "
                           "service); close the program on every workstation and stop the "
                           "service, then restore again; nothing was changed")
                .arg(others)
                .arg(server.DatabaseName()));
    if (!QDir().mkpath(safetyFolder))
        throw EFileError(QStringLiteral("cannot create the folder \"%1\"").arg(safetyFolder));
    const QString safetyStem =
        QDir(safetyFolder)
            .filePath(QFileInfo(SafetyName(QStringLiteral("Vistemar.mdb"), Clock::Now()))
                          .completeBaseName());
    const QString safety = Backup::WriteTo(server, safetyStem, safetyFolder);

    if (dump) {
        // pg_restore drops and makes the tables again, in one transaction of its own; the
        // schema of an older archive is then brought up on a fresh connection.
        const TServerParams params = server.Server();
        server.Disconnect();
        PgDump::Restore(params, backup);
        server.ConnectPostgreSQL(params);
        SchemaUpgrade::Upgrade(server);
        return safety;
    }
    TTransaction t(server);
    SchemaUpgrade::Upgrade(server);
    QList<Schema::TTableDef> tables = Schema::Tables();
    std::reverse(tables.begin(), tables.end());
    for (const Schema::TTableDef& table : tables)
        server.Execute(QStringLiteral("DELETE * FROM %1").arg(table.name));
    for (const Schema::TTableDef& table : TableCopy::PresentTables(*from))
        TableCopy::Rows(*from, server, table);
    Clients::Rebuild(server); // the clients' keys, derived from the works
    t.Commit();
    return safety;
}

} // namespace vistemar::Restore
