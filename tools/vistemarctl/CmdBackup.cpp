// vistemarctl backup, restore and check: the administrator's care of the shared database.
//
//   backup [--db FILE] [--keep N] [DIR]   a consistent copy while workstations keep working
//   restore FILE [--db FILE]             a backup put in place, the current database kept
//   check [--db FILE]                    the database's health in plain words
//
// Without --db each works on the workstation's database: the SQLite file (VISTEMAR_DB, or
// beside the program) or the server of the workstation file's section "DB".

#include "Commands.h"
#include "core/AppFiles.h"
#include "core/Exceptions.h"
#include "data/Backup.h"
#include "data/Connection.h"
#include "data/DbCheck.h"
#include "data/PgDump.h"
#include "data/Restore.h"

#include <QFileInfo>
#include <memory>

namespace vistemar::ctl {

namespace {

const char* const kBackupUsage = "usage: vistemarctl backup [--db FILE] [--keep N] [DIR]\n";
const char* const kRestoreUsage = "usage: vistemarctl restore FILE [--db FILE]\n";
const char* const kCheckUsage = "usage: vistemarctl check [--db FILE]\n";

// The database a command works on.
struct TTarget
{
    TAppFiles files;
    TDbDriver driver = TDbDriver::SQLite;
    TServerParams server; // a PostgreSQL database
    QString Name() const
    {
        return driver == TDbDriver::SQLite ? files.DBFileName : server.Describe();
    }
};

TTarget target(const QString& dbFile)
{
    TTarget t;
    t.files = LoadTimeSetup();
    if (!dbFile.isEmpty()) {
        t.files.DBFileName = QFileInfo(dbFile).absoluteFilePath();
        return t;
    }
    const TDbSettings settings = ReadDbSettings(t.files.WsIni.get(), t.files.SecretKeyFileName());
    t.driver = settings.driver;
    t.server = settings.server;
    return t;
}

// Opens the target for reading: an SQLite file read-only (nothing is written to it), a
// server as the program connects. A database without the program's tables is refused.
std::unique_ptr<TConnection> openForReading(const TTarget& t)
{
    auto c = std::make_unique<TConnection>();
    if (t.driver == TDbDriver::SQLite)
        c->ConnectSQLiteReadOnly(t.files.DBFileName);
    else
        c->ConnectPostgreSQL(t.server);
    return c;
}

// Parses "[--db FILE] [--keep N] [positional...]"; returns false with `problem` set.
struct TArgs
{
    QString db;
    int keep = -1;
    QStringList positional;
};

bool parse(const QStringList& args, bool takesKeep, TArgs& parsed, QString& problem)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--db") || (takesKeep && a == QLatin1String("--keep"))) {
            if (i + 1 >= args.size()) {
                problem = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            const QString value = args.at(++i);
            if (a == QLatin1String("--db")) {
                parsed.db = value;
            } else {
                bool ok = false;
                parsed.keep = value.toInt(&ok);
                if (!ok || parsed.keep < 1) {
                    problem = QStringLiteral("--keep takes a whole number of at least 1, not "
                                             "\"%1\"")
                                  .arg(value);
                    return false;
                }
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            problem = QStringLiteral("unknown option \"%1\"").arg(a);
            return false;
        } else {
            parsed.positional << a;
        }
    }
    return true;
}

} // namespace

// backup [--db FILE] [--keep N] [DIR]: one line naming the backup written (exit 0), or why
// none was (exit 1).
int CmdBackup(const QStringList& args, TCommandIo io)
{
    TArgs a;
    QString problem;
    if (!parse(args, true, a, problem) || a.positional.size() > 1)
        return CommandUsageError(io, "backup",
                                 problem.isEmpty() ? QStringLiteral("one DIR at most") : problem,
                                 kBackupUsage);
    try {
        const TTarget t = target(a.db);
        const Backup::TSettings settings = Backup::ReadSettings(t.files);
        const QString folder = a.positional.isEmpty()
                                   ? settings.folder
                                   : QFileInfo(a.positional.first()).absoluteFilePath();
        std::unique_ptr<TConnection> c = openForReading(t);
        const QString missing = MissingTable(*c);
        if (!missing.isEmpty())
            throw EDatabaseError(NotVistemarDatabase(c->DatabaseName(), missing));
        const Backup::TResult r = Backup::Write(*c, folder, a.keep > 0 ? a.keep : settings.keep);
        io.out << "backed up " << c->DatabaseName() << " to " << r.file;
        if (!r.removed.isEmpty())
            io.out << " (removed " << r.removed.size() << " older beyond "
                   << (a.keep > 0 ? a.keep : settings.keep) << ')';
        io.out << '\n';
        if (!r.note.isEmpty())
            io.err << "vistemarctl backup: pg_dump failed, the program's own copy was written "
                      "instead: "
                   << r.note << '\n';
    } catch (const Exception& e) {
        io.err << "vistemarctl backup: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

// restore FILE [--db FILE]: the backup in place of the database, the database before kept.
int CmdRestore(const QStringList& args, TCommandIo io)
{
    TArgs a;
    QString problem;
    if (!parse(args, false, a, problem) || a.positional.size() != 1)
        return CommandUsageError(
            io, "restore", problem.isEmpty() ? QStringLiteral("name one backup FILE") : problem,
            kRestoreUsage);
    const QString backup = QFileInfo(a.positional.first()).absoluteFilePath();
    try {
        const TTarget t = target(a.db);
        QString safety;
        if (t.driver == TDbDriver::SQLite) {
            if (QFileInfo(backup) == QFileInfo(t.files.DBFileName))
                throw EFileError(QStringLiteral("the backup is the database itself"));
            safety = Restore::IntoSQLite(backup, t.files.DBFileName);
        } else {
            TConnection server;
            server.ConnectPostgreSQL(t.server);
            safety = Restore::IntoServer(backup, server, Backup::ReadSettings(t.files).folder);
        }
        io.out << "restored " << backup << " into " << t.Name();
        if (!safety.isEmpty())
            io.out << "; the database as it was is kept in " << safety;
        io.out << '\n';
    } catch (const Exception& e) {
        io.err << "vistemarctl restore: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

// check [--db FILE]: what was found, then the problems; exit 0 when sound, 1 otherwise.
int CmdCheck(const QStringList& args, TCommandIo io)
{
    TArgs a;
    QString problem;
    if (!parse(args, false, a, problem) || !a.positional.isEmpty())
        return CommandUsageError(
            io, "check",
            problem.isEmpty()
                ? QStringLiteral("unexpected argument \"%1\"").arg(a.positional.value(0))
                : problem,
            kCheckUsage);
    try {
        const TTarget t = target(a.db);
        if (t.driver == TDbDriver::SQLite && PgDump::IsDump(t.files.DBFileName)) {
            io.out << t.files.DBFileName
                   << ": an archive of a server database (pg_dump); \"pg_restore --list FILE\" "
                      "lists it, \"vistemarctl restore FILE\" on a workstation of a server "
                      "checks it and puts it back\n";
            return 1;
        }
        std::unique_ptr<TConnection> c = openForReading(t);
        const DbCheck::TReport report = DbCheck::Check(*c);
        io.out << c->DatabaseName() << '\n';
        for (const QString& line : report.facts)
            io.out << "  " << line << '\n';
        for (const QString& line : report.problems)
            io.out << "  " << line << '\n';
        if (report.Sound()) {
            io.out << "sound\n";
            return 0;
        }
        io.out << "problems found\n";
    } catch (const Exception& e) {
        io.err << "vistemarctl check: " << e.message() << '\n';
    }
    return 1;
}

} // namespace vistemar::ctl
