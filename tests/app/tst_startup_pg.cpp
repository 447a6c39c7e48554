// The program as a process on the PostgreSQL test server, named by the workstation file:
// it starts to the main window, and a wrong password or a missing table ends it with a
// message and exit code 1.

#include "PgTestServer.h"
#include "TestEnv.h"
#include "TestWorkstation.h"
#include "core/Clock.h"
#include "core/IniStore.h"
#include "data/Connection.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <csignal>

using namespace vistemar;

// Each row starts the built program as a separate process against a fresh database on the test
// server. It then reads the program's standard error until an expected line appears.
class TestStartupPg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startsOnTheServer_data();
    void startsOnTheServer();
};

void TestStartupPg::initTestCase()
{
    // Skips every case of the class at once, so without the server the file reports skips rather
    // than failures.
    if (!test::PgAvailable())
        QSKIP("needs the PostgreSQL test server (VISTEMAR_TEST_PG)");
}

void TestStartupPg::startsOnTheServer_data()
{
    QTest::addColumn<QString>("password"); // empty: the right one
    // False leaves the new database without the schema, which the missing-table row relies on.
    QTest::addColumn<bool>("tables");
    QTest::addColumn<QString>("message"); // on standard error
    QTest::addColumn<int>("exitCode");
    QTest::newRow("starts") << QString() << true << QStringLiteral("main window shown") << 0;
    QTest::newRow("wrong password") << QStringLiteral("not-the-Password-7") << true
                                    << QStringLiteral("неверное имя пользователя или пароль") << 1;
    QTest::newRow("missing table")
        << QString() << false << QStringLiteral("нет таблицы \"tbCfg\"") << 1;
}

void TestStartupPg::startsOnTheServer()
{
    QFETCH(QString, password);
    QFETCH(bool, tables);
    QFETCH(QString, message);
    QFETCH(int, exitCode);
    const TServerParams server = test::NewPgDatabase();
    if (tables) {
        TConnection c;
        c.ConnectPostgreSQL(server);
        Schema::Create(c);
        Schema::AddDemoData(c, Clock::Today());
    }
    const QString dir = test::NewCaseDir(QStringLiteral("pgstart"));
    {
        // The braces end the ini object's life before the program is launched.
        TIniFile ini(dir + QStringLiteral("/cfg/Vistemar.ini"));
        // A copy, so only the workstation file gets the wrong password while `server` keeps the
        // real one for the check at the end.
        TServerParams named = server;
        if (!password.isEmpty())
            named.password = password;
        test::WriteServerDbSettings(ini, dir + QStringLiteral("/user/Vistemar.key"), named);
    }
    // Every program path points into this case's own folder, not the process-wide one from
    // PrepareEnvironment, so the rows share no files.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vistemar.startup=true"));
    env.insert(QStringLiteral("VISTEMAR_DB"), dir + QStringLiteral("/Vistemar.mdb"));
    env.insert(QStringLiteral("VISTEMAR_CFG_DIR"), dir + QStringLiteral("/cfg"));
    env.insert(QStringLiteral("VISTEMAR_USER_DIR"), dir + QStringLiteral("/user"));
    env.insert(QStringLiteral("VISTEMAR_RUNTIME_DIR"), dir + QStringLiteral("/run"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/run"));
    // Without PGPASSWORD the PostgreSQL client library has no such fallback, so the wrong-password
    // row really fails to log in.
    env.remove(QStringLiteral("PGPASSWORD")); // the sealed password only
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(test::BinDir() + QStringLiteral("/vistemar"));

    QString err;
    QDeadlineTimer deadline(30000);
    // Polls in 100 ms steps and stops at the first of three events: the message appears, 30
    // seconds pass, or the program exits. All text read so far is kept, so a failed check prints
    // it.
    while (!err.contains(message) && !deadline.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        err += QString::fromUtf8(p.readAllStandardError());
    }
    QVERIFY2(err.contains(message), qPrintable(err));
    // The error box (or the main window) waits for a user who is not there.
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(30000));
    // Reads what came after the loop, so the password checks see the whole output.
    err += QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), exitCode);
    // Neither the real password nor a wrong one may appear anywhere in the program's error output.
    QVERIFY(!err.contains(server.password));
    if (!password.isEmpty())
        QVERIFY(!err.contains(password));
}

VISTEMAR_TEST_MAIN(TestStartupPg, QCoreApplication)
#include "tst_startup_pg.moc"
