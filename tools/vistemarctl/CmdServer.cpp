#include "Commands.h"
#include "core/AppFiles.h"
#include "core/Clock.h"
#include "core/Exceptions.h"
#include "core/SealedSecret.h"
#include "data/Clients.h"
#include "data/Connection.h"
#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include <QFileInfo>

namespace vistemar::ctl {

namespace {

// The server of the workstation file's section "DB"; a field it leaves empty is taken by
// libpq from PGHOST, PGPORT, PGDATABASE, PGUSER and PGPASSWORD (or ~/.pgpass).
TServerParams serverParams()
{
    const TAppFiles files = LoadTimeSetup();
    return ReadDbSettings(files.WsIni.get(), files.SecretKeyFileName()).server;
}

// The tables of the first release, which every database of the program holds.
const QStringList kFirstTables = {QStringLiteral("tbMstr"), QStringLiteral("tbDT"),
                                  QStringLiteral("tbNtf"), QStringLiteral("tbCfg")};

int count(TConnection& c, const QString& table)
{
    QSqlQuery q = c.Execute(QStringLiteral("SELECT Count(*) FROM %1").arg(table));
    return q.next() ? q.value(0).toInt() : 0;
}

// The highest key an SQLite table ever handed out (AUTOINCREMENT keeps it even when the
// row is gone), or 0.
qint64 sqliteSequence(TConnection& c, const QString& table)
{
    if (!c.TableExists(QStringLiteral("sqlite_sequence")))
        return 0;
    TParams p;
    p.Set(QStringLiteral("t"), table);
    QSqlQuery q = c.Execute(
        QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name) = lower(:t)"), p);
    return q.next() ? q.value(0).toLongLong() : 0;
}

// Copies the rows of one table with their keys; returns how many.
int copyTable(TConnection& from, TConnection& to, const Schema::TTableDef& tableDef)
{
    const QString& table = tableDef.name;
    QStringList cols;
    for (const TFieldDef& f : tableDef.fields)
        cols << f.name;
    QStringList params;
    for (const QString& c : cols)
        params << QLatin1Char(':') + c;
    const QString insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, cols.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
    QSqlQuery rows = from.Execute(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                      .arg(cols.join(QStringLiteral(", ")), table, cols.first()));
    int n = 0;
    while (rows.next()) {
        TParams p;
        for (int i = 0; i < cols.size(); ++i)
            p.Set(cols.at(i), rows.value(i));
        to.Execute(insert, p);
        ++n;
    }
    // New keys continue after every key the old database gave, also those of deleted rows.
    QSqlQuery max = to.Execute(QStringLiteral("SELECT Max(%1) FROM %2").arg(cols.first(), table));
    const qint64 last =
        std::max(max.next() ? max.value(0).toLongLong() : 0, sqliteSequence(from, table));
    if (last > 0) {
        TParams p;
        p.Set(QStringLiteral("t"), table.toLower());
        p.Set(QStringLiteral("k"), cols.first().toLower());
        p.Set(QStringLiteral("n"), last);
        to.Execute(QStringLiteral("SELECT setval(pg_get_serial_sequence(:t, :k), :n)"), p);
    }
    return n;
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
    for (const QString& table : kFirstTables) {
        if (!connection.TableExists(table))
            return table;
    }
    return {};
}

QString NotVistemarDatabase(const QString& name, const QString& missingTable)
{
    return QStringLiteral("\"%1\" is not a Vistemar database (it has no table %2); name the "
                          "program's database, or make one with \"vistemarctl init\"")
        .arg(name, missingTable);
}

// copy FILE: every row of an SQLite database to the server, keys kept, in one transaction.
// Both databases are first brought to the schema of this program (the file in place, as the
// program would at its start). The server database must hold no masters, works,
// notifications or working hours; its tables are created when missing, and its
// configuration row is replaced by the file's.
int CmdCopy(const QStringList& args, TCommandIo io)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--"))) {
        io.err << "usage: vistemarctl copy FILE\n";
        return 2;
    }
    try {
        TConnection file;
        file.ConnectSQLite(args.first());
        const QString missing = MissingTable(file);
        if (!missing.isEmpty())
            throw EDatabaseError(NotVistemarDatabase(file.DatabaseName(), missing));
        const SchemaUpgrade::TUpgradeResult upgraded = SchemaUpgrade::Upgrade(file);
        if (upgraded.Changed())
            io.out << "upgraded " << file.DatabaseName() << " from schema version " << upgraded.from
                   << " to " << upgraded.to << '\n';
        TConnection server;
        server.ConnectPostgreSQL(serverParams());
        TTransaction t(server);
        bool haveTables = true;
        for (const QString& table : kFirstTables)
            haveTables = haveTables && server.TableExists(table);
        if (haveTables) {
            SchemaUpgrade::Upgrade(server);
            const int works = count(server, QStringLiteral("tbDT"));
            int others = 0;
            for (const Schema::TTableDef& table : Schema::Tables()) {
                if (table.name != QLatin1String("tbDT") && table.name != QLatin1String("tbCfg"))
                    others += count(server, table.name);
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
            copied << QStringLiteral("%1 %2").arg(table.name).arg(copyTable(file, server, table));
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
