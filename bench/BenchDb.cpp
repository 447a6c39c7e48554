/*
 * Provides the benchmark's database. The constructor points the program's files at the run's
 * folder, and with --pg-host it picks a server database name and writes it to the settings file's
 * section "DB". Create makes the SQLite file, or makes the server database through the server's
 * "postgres" database, then connects the caller's connection and lays down the schema. The
 * destructor drops only a server database that Create made.
 */
#include "BenchDb.h"

#include "data/Connection.h"
#include "data/Schema.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <cstdio>

namespace vistemar::bench {

namespace {

const QCommandLineOption kHost(QStringLiteral("pg-host"),
                               QStringLiteral("PostgreSQL server (password from PGPASSWORD)"),
                               QStringLiteral("H"));
const QCommandLineOption kPort(QStringLiteral("pg-port"), QStringLiteral("its port"),
                               QStringLiteral("P"));
const QCommandLineOption kUser(QStringLiteral("pg-user"),
                               QStringLiteral("a role that may create databases"),
                               QStringLiteral("U"));

// The server's own database, where the role creates and drops the benchmark's one.
TServerParams maintenance(TServerParams server)
{
    // The benchmark's database can't be created or dropped over a connection to itself, so both go
    // through this copy of the parameters.
    server.name = QStringLiteral("postgres");
    return server;
}

} // namespace

void TBenchDb::AddOptions(QCommandLineParser& parser)
{
    parser.addOptions({kHost, kPort, kUser});
}

TBenchDb::TBenchDb(const QCommandLineParser& parser, const QString& dir)
{
    m_files.DBFileName = dir + QStringLiteral("/Vistemar.mdb");
    m_files.CfgDir = dir + QStringLiteral("/");
    m_files.UserCfgDir = dir + QStringLiteral("/");
    m_files.WsIni = std::make_unique<TIniFile>(dir + QStringLiteral("/Vistemar.ini"));
    // Without --pg-host, m_server stays empty: Describe says SQLite, Create makes the file, and
    // nothing is written to the settings file.
    if (!parser.isSet(kHost))
        return;
    TServerParams server;
    server.host = parser.value(kHost);
    server.port = parser.value(kPort).toInt();
    server.user = parser.value(kUser);
    // A name of the run's own, so that runs never meet on one server.
    server.name =
        QStringLiteral("vistemar_bench_%1_%2")
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::system()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
    // The name holds only lower-case letters, digits and underscores (for example
    // vistemar_bench_4242_00a3f1). That is what lets it go unquoted into CREATE and DROP DATABASE.
    m_server = server;

    const QString db = QStringLiteral("DB");
    m_files.WsIni->WriteString(db, QStringLiteral("Driver"), QStringLiteral("PostgreSQL"));
    m_files.WsIni->WriteString(db, QStringLiteral("Host"), server.host);
    m_files.WsIni->WriteInteger(db, QStringLiteral("Port"), server.port);
    m_files.WsIni->WriteString(db, QStringLiteral("Name"), server.name);
    m_files.WsIni->WriteString(db, QStringLiteral("User"), server.user);
}

TBenchDb::~TBenchDb()
{
    // A SQLite run, or a CREATE that failed, leaves m_created false, so there is nothing to drop.
    if (!m_created)
        return;
    // No exception leaves the destructor. A failed drop is only reported, with the name, so the
    // database can be removed by hand.
    try {
        TConnection admin;
        admin.ConnectPostgreSQL(maintenance(*m_server));
        admin.Execute(
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_server->name));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark: the database %s stays on the server: %s\n",
                     qPrintable(m_server->name), e.what());
    }
}

QString TBenchDb::Describe() const
{
    return m_server ? QStringLiteral("PostgreSQL ") + m_server->Describe()
                    : QStringLiteral("SQLite");
}

void TBenchDb::Create(TConnection& c)
{
    if (!m_server) {
        c.CreateSQLite(m_files.DBFileName);
    } else {
        {
            TConnection admin;
            admin.ConnectPostgreSQL(maintenance(*m_server));
            admin.Execute(QStringLiteral("CREATE DATABASE %1").arg(m_server->name));
            // Set before `c` connects, so the database is still dropped if connecting or
            // Schema::Create throws afterwards.
            m_created = true;
        }
        c.ConnectPostgreSQL(*m_server);
    }
    Schema::Create(c);
}

} // namespace vistemar::bench
