#include "Commands.h"
#include "core/AppFiles.h"
#include "core/Clock.h"
#include "core/Exceptions.h"
#include "core/GroupShare.h"
#include "data/Connection.h"
#include "data/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace vistemar::ctl {

namespace {

QString userName()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("USER");
}

// Why the user may not make a file in `folder` (or its nearest existing parent), and what
// to do: join the group that may write there (the machine-wide folder of an installed
// program is its group's), or act as an administrator.
QString writeRefusal(QString folder)
{
    while (!QFileInfo(folder).isDir() && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    const QFileInfo info(folder);
    QString text = QStringLiteral("you may not write in \"%1\"; ").arg(info.absoluteFilePath());
    if (info.permission(QFileDevice::WriteGroup) && !info.group().isEmpty())
        return text + QStringLiteral("only its group \"%1\" may: add the user to the group "
                                     "(adduser %2 %1) and log in again, or run this as root")
                          .arg(info.group(), userName());
    return text + QStringLiteral("run this as root, or name a FILE in a folder you may write");
}

} // namespace

// init [--demo] [--force] [FILE]: creates a database with the four tables, their indexes and
// the configuration row. The database is built under a temporary name beside the target and
// renamed into place only when complete, so a failure leaves nothing half-made and --force
// replaces an existing file only by a complete new one.
int CmdInit(const QStringList& args, TCommandIo io)
{
    bool demo = false;
    bool force = false;
    bool server = false;
    QString file;
    for (const QString& a : args) {
        if (a == QLatin1String("--demo")) {
            demo = true;
        } else if (a == QLatin1String("--server")) {
            server = true;
        } else if (a == QLatin1String("--force")) {
            force = true;
        } else if (a.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            io.err << "vistemarctl init: unexpected argument \"" << a << "\"\n"
                   << "usage: vistemarctl init [--demo] [--force] [FILE]\n"
                   << "       vistemarctl init --server [--demo]\n";
            return 2;
        } else {
            file = a;
        }
    }
    if (server) {
        if (force || !file.isEmpty()) {
            io.err << "vistemarctl init: --server takes no FILE and no --force\n";
            return 2;
        }
        return CmdInitServer(demo, io);
    }
    if (file.isEmpty()) {
        try {
            file = LoadTimeSetup().DBFileName;
        } catch (const Exception& e) {
            io.err << "vistemarctl init: " << e.message() << '\n';
            return 1;
        }
    }
    file = QFileInfo(file).absoluteFilePath();
    if (QFileInfo::exists(file) && !force) {
        io.err << "vistemarctl init: \"" << file
               << "\" already exists; it is left unchanged (use --force to replace it)\n";
        return 1;
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable()) {
        io.err << "vistemarctl init: " << writeRefusal(folder) << '\n';
        return 1;
    }

    const QString temp = file + QStringLiteral(".new");
    QFile::remove(temp);
    try {
        TConnection connection;
        connection.CreateSQLite(temp);
        Schema::Create(connection);
        if (demo)
            Schema::AddDemoData(connection, Clock::Today());
        connection.Disconnect();
    } catch (const Exception& e) {
        QFile::remove(temp);
        io.err << "vistemarctl init: " << e.message() << '\n';
        return 1;
    }
    // In a group-writable folder (the machine-wide folder of an installed program) the
    // database is for the whole group: every member must be able to write it.
    ShareWithFolderGroup(temp);
    // What a process left beside the old file (a write-ahead log with its index, a hot
    // journal) belongs to the old database; next to the new one it would be replayed into
    // it. The program is closed everywhere before a database is replaced.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
    // rename() replaces an existing file in one step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) !=
        0) {
        QFile::remove(temp);
        io.err << "vistemarctl init: cannot write \"" << file << "\"\n";
        return 1;
    }
    io.out << "created " << file << (demo ? " with demo data" : "") << '\n';
    return 0;
}

} // namespace vistemar::ctl
