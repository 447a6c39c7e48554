// vistemarctl init --server and copy, run as processes against the PostgreSQL test server:
// the tables and the configuration row on an empty database, and the demo database moved
// to the server with its keys.

#include "PgTestServer.h"
#include "TestEnv.h"
#include "TestWorkstation.h"
#include "core/Exceptions.h"
#include "core/IniStore.h"
#include "data/Connection.h"
#include "data/Schema.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

namespace {

using Run = test::TProcessResult;

// Runs vistemarctl with the server given either by the PG* variables or by the
// workstation file (in a folder of its own).
Run ctl(const QStringList& args, const TServerParams& server, bool byWorkstationFile = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISTEMAR_NOW"), QStringLiteral("2026-12-16 08:30:00"));
    if (byWorkstationFile) {
        const QString dir = test::NewCaseDir(QStringLiteral("ws"));
        TIniFile ini(dir + QStringLiteral("/Vistemar.ini"));
        ini.WriteString(QStringLiteral("DB"), QStringLiteral("Driver"),
                        QStringLiteral("PostgreSQL"));
        ini.WriteString(QStringLiteral("DB"), QStringLiteral("Host"), server.host);
        ini.WriteInteger(QStringLiteral("DB"), QStringLiteral("Port"), server.port);
        ini.WriteString(QStringLiteral("DB"), QStringLiteral("Name"), server.name);
        ini.WriteString(QStringLiteral("DB"), QStringLiteral("User"), server.user);
        env.insert(QStringLiteral("VISTEMAR_CFG_DIR"), dir);
        env.remove(QStringLiteral("PGPASSWORD"));
        // The password goes in sealed, through the tool's own command.
        const Run store =
            test::RunCtl({QStringLiteral("dbpassword")}, env, server.password.toUtf8() + '\n');
        if (store.exitCode != 0)
            return {-1, {}, store.err};
    } else {
        env.insert(QStringLiteral("PGPASSWORD"), server.password);
        env.insert(QStringLiteral("PGHOST"), server.host);
        env.insert(QStringLiteral("PGPORT"), QString::number(server.port));
        env.insert(QStringLiteral("PGDATABASE"), server.name);
        env.insert(QStringLiteral("PGUSER"), server.user);
    }
    return test::RunCtl(args, env);
}

} // namespace

class TestCtlServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void initServerCreatesTablesOnce_data();
    void initServerCreatesTablesOnce();
    void copyMovesTheDemoDatabaseWithItsKeys();
};

void TestCtlServer::initTestCase()
{
    if (!test::PgAvailable())
        QSKIP("needs the PostgreSQL test server (VISTEMAR_TEST_PG)");
}

void TestCtlServer::initServerCreatesTablesOnce_data()
{
    QTest::addColumn<bool>("byWorkstationFile");
    QTest::newRow("PG variables") << false;
    QTest::newRow("workstation file") << true;
}

void TestCtlServer::initServerCreatesTablesOnce()
{
    QFETCH(bool, byWorkstationFile);
    const TServerParams server = test::NewPgDatabase();
    const Run first =
        ctl({QStringLiteral("init"), QStringLiteral("--server")}, server, byWorkstationFile);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));

    // The data module opens every dataset on it, with the configuration row.
    TAppFiles files;
    files.WsIni = std::make_unique<TIniFile>(test::NewCaseDir(QStringLiteral("dm")) +
                                             QStringLiteral("/Vistemar.ini"));
    files.WsIni->WriteString(QStringLiteral("DB"), QStringLiteral("Driver"),
                             QStringLiteral("PostgreSQL"));
    files.WsIni->WriteString(QStringLiteral("DB"), QStringLiteral("Host"), server.host);
    files.WsIni->WriteInteger(QStringLiteral("DB"), QStringLiteral("Port"), server.port);
    files.WsIni->WriteString(QStringLiteral("DB"), QStringLiteral("Name"), server.name);
    files.WsIni->WriteString(QStringLiteral("DB"), QStringLiteral("User"), server.user);
    {
        TDM dm(files);
        dm.ConnectDB();
        dm.OpenSharedDataSets();
        QCOMPARE(dm.tbCfg->RecordCount(), 1);
        QCOMPARE(dm.tbCfg->Value(QStringLiteral("NtfSbjTmpl")).toString(),
                 Schema::DefaultSubjectTemplate());
        QVERIFY(dm.tbMstr->IsEmpty());
    }

    // A second run leaves the database alone.
    const Run again =
        ctl({QStringLiteral("init"), QStringLiteral("--server")}, server, byWorkstationFile);
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("already has the table")), qPrintable(again.err));
    QVERIFY(!again.err.contains(server.password));
}

void TestCtlServer::copyMovesTheDemoDatabaseWithItsKeys()
{
    const TServerParams server = test::NewPgDatabase();
    const QString file = test::NewCaseDir(QStringLiteral("copy")) + QStringLiteral("/Vistemar.mdb");
    QCOMPARE(ctl({QStringLiteral("init"), QStringLiteral("--demo"), file}, server).exitCode, 0);
    TConnection source;
    source.ConnectSQLite(file);
    // A notification, and a work deleted after it got the highest key so far.
    source.Execute(QStringLiteral(
        "INSERT INTO tbNtf (DT, Sbj, Recv, Msg, ADt, SDt, PDt, Sts) VALUES (2, 'Запись', "
        "'a@example.org', 'Текст', '2026-12-16 08:00:00', '2026-12-16 08:00:00', NULL, 0)"));
    source.Execute(QStringLiteral("DELETE FROM tbDT WHERE DTID = (SELECT Max(DTID) FROM tbDT)"));
    // A master's week and a dated exception.
    source.Execute(QStringLiteral("INSERT INTO tbMstrHrs (Mstr, WDay, Wrk, BgnMin, EndMin) "
                                  "VALUES (1, 4, 0, NULL, NULL), (2, 6, 1, 600, 900)"));
    source.Execute(QStringLiteral("INSERT INTO tbMstrExc (Mstr, ExcDt, Wrk, BgnMin, EndMin) "
                                  "VALUES (3, '2026-12-31 00:00:00', 0, NULL, NULL)"));
    const QStringList expected = test::StoredRows(source);
    QSqlQuery seq =
        source.Execute(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'tbDT'"));
    QVERIFY(seq.next());
    const int lastWorkKey = seq.value(0).toInt();

    const Run run = ctl({QStringLiteral("copy"), file}, server);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    TConnection target;
    target.ConnectPostgreSQL(server);
    QCOMPARE(test::StoredRows(target), expected);

    // New works on the server continue after every key the file ever gave.
    const QVariant key = target.ExecuteInsert(QStringLiteral("INSERT INTO tbDT (Mstr) VALUES (1)"),
                                              {}, QStringLiteral("DTID"));
    QCOMPARE(key.toInt(), lastWorkKey + 1);

    // A database that holds works is refused and left as it is.
    const QStringList before = test::StoredRows(target);
    const Run again = ctl({QStringLiteral("copy"), file}, server);
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(QStringLiteral("nothing was copied")), qPrintable(again.err));
    QCOMPARE(test::StoredRows(target), before);
}

VISTEMAR_TEST_MAIN(TestCtlServer, QCoreApplication)
#include "tst_ctl_server.moc"
