#include "Commands.h"
#include "core/AppFiles.h"
#include "core/Clock.h"
#include "core/Exceptions.h"
#include "core/SealedSecret.h"
#include "data/Clients.h"
#include "data/Connection.h"
#include "data/DbCheck.h"
#include "data/Restore.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"
#include "data/TableCopy.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace vistemar::ctl {

namespace {

// The server of the workstation file's section "DB"; a field it leaves empty is taken by
// libpq from PGHOST, PGPORT, PGDATABASE, PGUSER and PGPASSWORD (or ~/.pgpass).
TServerParams serverParams()
{
    const TAppFiles files = LoadTimeSetup();
    return ReadDbSettings(files.WsIni.get(), files.SecretKeyFileName()).server;
}

} // namespace

// init --server [--demo]: the tables and the configuration row on an empty server database.
int CmdInitServer(bool demo, TCommandIo io)
{
    try {
        TConnection server;
        server.ConnectPostgreSQL(serverParams());
        for (const Schema::TTableDef& table : Schema::Tables()) {
            if (server.TableExists(table.name)) {
                io.err << "vistemarctl init: the database " << server.DatabaseName()
                       << " already has the table " << table.name << "; it is left unchanged\n";
                return 1;
            }
        }
        TTransaction t(server);
        Schema::Create(server);
        if (demo)
            Schema::AddDemoData(server, Clock::Today());
        t.Commit();
        io.out << "created the tables in " << server.DatabaseName()
               << (demo ? " with demo data" : "") << '\n';
    } catch (const Exception& e) {
        io.err << "vistemarctl init: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

QString MissingTable(TConnection& connection)
{
    return DbCheck::MissingTable(connection);
}

QString NotVistemarDatabase(const QString& name, const QString& missingTable)
{
    return QStringLiteral("\"%1\" is not a Vistemar database (it has no table %2); name the "
                          "program's database, or make one with \"vistemarctl init\"")
        .arg(name, missingTable);
}

// copy FILE: every row of an SQLite database (or a backup) to the server, keys kept, in one
// transaction. The server is first brought to the schema of this program; the file is only
// read (one of an older schema is upgraded in a temporary copy). The server database must
// hold no masters, works, notifications or working hours; its tables are created when
// missing, and its configuration row is replaced by the file's.
int CmdCopy(const QStringList& args, TCommandIo io)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        io.err << "usage: vistemarctl copy FILE\n";
        return 2;
    }
    try {
        // The file (a database or a backup) is only read; one of an older schema is upgraded
        // in a copy of its own.
        QTemporaryDir scratch;
        if (!scratch.isValid())
            throw EFileError(QStringLiteral("cannot create a temporary folder"));
        const std::unique_ptr<TConnection> from = Restore::OpenBackup(args.first(), scratch.path());
        TConnection& file = *from;
        TConnection server;
        server.ConnectPostgreSQL(serverParams());
        TTransaction t(server);
        if (DbCheck::MissingTable(server).isEmpty()) {
            SchemaUpgrade::Upgrade(server);
            const qint64 works = TableCopy::Count(server, QStringLiteral("tbDT"));
            qint64 others = 0;
            for (const Schema::TTableDef& table : Schema::Tables()) {
                if (table.name != QLatin1String("tbDT") && table.name != QLatin1String("tbCfg"))
                    others += TableCopy::Count(server, table.name);
            }
            if (works > 0 || others > 0) {
                io.err << "vistemarctl copy: the database " << server.DatabaseName()
                       << " already holds data (" << works << " works, " << others
                       << " masters, notifications and working hours); nothing was copied\n";
                return 1;
            }
        } else {
            Schema::Create(server);
        }
        server.Execute(QStringLiteral("DELETE * FROM tbCfg"));
        QStringList copied;
        for (const Schema::TTableDef& table : Schema::Tables())
            copied << QStringLiteral("%1 %2")
                          .arg(table.name)
                          .arg(TableCopy::Rows(file, server, table));
        // The clients' phone and name keys are derived from the works: made again there.
        Clients::Rebuild(server);
        t.Commit();
        io.out << "copied " << copied.join(QStringLiteral(", ")) << " from "
               << QFileInfo(args.first()).absoluteFilePath() << " to " << server.DatabaseName()
               << '\n';
    } catch (const Exception& e) {
        io.err << "vistemarctl copy: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

// dbpassword: reads the server password from the first line of standard input and stores
// it sealed for the user in the workstation file (an empty line removes it).
int CmdDbPassword(const QStringList& args, TCommandIo io)
{
    if (!args.isEmpty()) {
        io.err << "usage: vistemarctl dbpassword < FILE-WITH-THE-PASSWORD\n";
        return 2;
    }
    QTextStream in(stdin);
    const QString password = in.readLine();
    try {
        TAppFiles files = LoadTimeSetup();
        WriteDbPassword(*files.WsIni, TSealedSecret(files.SecretKeyFileName()), password);
        io.out << (password.isEmpty() ? "removed the database password from "
                                      : "stored the database password, sealed for this user, in ")
               << files.WsIni->FileName() << '\n';
    } catch (const Exception& e) {
        io.err << "vistemarctl dbpassword: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace vistemar::ctl
