// A lost server connection on the PostgreSQL test server: a statement that could not have
// reached the server runs on a new connection, a change whose outcome is unknown is reported
// and never sent twice, and a read is simply read again. A connection opened ahead on a
// thread of its own is the caller's once taken, and never holds up the caller meanwhile.
// The client library is loaded ahead, before the application object, as the program does on
// a server workstation: every test here runs on it.

#include "LayerFixture.h"
#include "core/Exceptions.h"
#include "data/ServerLink.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <dlfcn.h>
#include <thread>

using namespace vistemar;
using test::Fixture;

namespace {

int count(TConnection& db, const QString& statement)
{
    QSqlQuery q = db.Execute(statement);
    return q.next() ? q.value(0).toInt() : -1;
}

// A loopback relay to the test server that moves bytes only while the test's own thread runs
// its event loop.
class TRelay : public QObject
{
public:
    explicit TRelay(const TServerParams& to)
    {
        QVERIFY(m_listener.listen(QHostAddress::LocalHost));
        connect(&m_listener, &QTcpServer::newConnection, this, [this, to] {
            m_client = m_listener.nextPendingConnection();
            m_server.connectToHost(to.host, quint16(to.port));
            connect(m_client, &QTcpSocket::readyRead, this, [this] {
                const QByteArray bytes = m_client->readAll();
                fromClient += bytes;
                m_server.write(bytes);
            });
            connect(&m_server, &QTcpSocket::readyRead, this,
                    [this] { m_client->write(m_server.readAll()); });
        });
    }
    quint16 Port() const { return m_listener.serverPort(); }
    QByteArray fromClient;

private:
    QTcpServer m_listener;
    QTcpSocket* m_client = nullptr; // the listener's child
    QTcpSocket m_server;
};

bool libPqLoaded()
{
    void* library = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
    if (library)
        ::dlclose(library);
    return library != nullptr;
}

// Whether libpq was loaded by the load ahead, before the application object (main below).
bool g_libPqLoadedAhead = false;

} // namespace

class TestServerLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void clientLibraryLoadedBeforeTheApplication();
    void tableExists_data();
    void tableExists();
    void closedWhileIdleOpensAgainBeforeAWrite();
    void brokenDuringAStatement_data();
    void brokenDuringAStatement();
    void openedAhead_data();
    void openedAhead();
    void openingAheadLeavesTheCallerFree();
};

void TestServerLink::init()
{
    if (!test::onServer())
        QSKIP("needs the PostgreSQL test server");
}

void TestServerLink::clientLibraryLoadedBeforeTheApplication()
{
    QVERIFY(g_libPqLoadedAhead);
    // Qt's driver takes the library as it is.
    Fixture f(QStringLiteral("loaded"));
    QCOMPARE(count(*f.connect(), QStringLiteral("SELECT Count(*) FROM tbMstr")), 0);
}

void TestServerLink::tableExists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("a table") << QStringLiteral("tbMstr") << true;
    QTest::newRow("any case") << QStringLiteral("TBMSTR") << true;
    QTest::newRow("none of that name") << QStringLiteral("tbNone") << false;
    QTest::newRow("only in another schema") << QStringLiteral("tbElsewhere") << false;
    QTest::newRow("a name with the schema") << QStringLiteral("public.tbMstr") << false;
    QTest::newRow("a quote in the name") << QStringLiteral("tbMstr\"") << false;
}

void TestServerLink::tableExists()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    Fixture f(QStringLiteral("tables"));
    std::unique_ptr<TConnection> c = f.connect();
    // A table the search path would find, but not where this database's tables are.
    c->Execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS other"));
    c->Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS other.tbElsewhere (ID INTEGER)"));
    c->Execute(QStringLiteral("SET search_path = \"$user\", public, other"));
    QCOMPARE(c->TableExists(name), exists);
    // Asked again, as the start-up does for each table, on the kept statement.
    QCOMPARE(c->TableExists(name), exists);
}

void TestServerLink::closedWhileIdleOpensAgainBeforeAWrite()
{
    Fixture f(QStringLiteral("idle"));
    TConnection& db = *f.dm->DB;
    f.addMaster(QStringLiteral("Анна"));
    // The server restarts while the program waits for the user: it closes the connection.
    QVERIFY(test::RestartPg());
    // The next change goes out on a new connection, once: nothing of it reached the old one.
    f.addMaster(QStringLiteral("Борис"));
    QCOMPARE(db.Reconnects(), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT Count(*) FROM tbMstr")), 2);
    // The new session has the date style of the first (the test server's own is "ISO, MDY").
    QSqlQuery style = db.Execute(QStringLiteral("SHOW DateStyle"));
    QVERIFY(style.next());
    QCOMPARE(style.value(0).toString(), QStringLiteral("ISO, YMD"));
    style.finish();
    TParams claim;
    claim.Set(QStringLiteral("id"), f.addNtf(1, 0, test::at(5, 9)));
    QVERIFY(test::RestartPg());
    QCOMPARE(
        db.ExecuteUpdate(
            QStringLiteral("UPDATE tbNtf SET Sts = 1 WHERE (NtfID = :id) AND (Sts = 0)"), claim),
        1);
    QCOMPARE(db.Reconnects(), 2);
}

void TestServerLink::brokenDuringAStatement_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("repeated");
    QTest::newRow("an insert is not sent twice") << QStringLiteral("insert") << false;
    QTest::newRow("a claim is not sent twice") << QStringLiteral("claim") << false;
    QTest::newRow("a read is read again") << QStringLiteral("read") << true;
}

void TestServerLink::brokenDuringAStatement()
{
    QFETCH(QString, kind);
    QFETCH(bool, repeated);
    Fixture f(QStringLiteral("broken"));
    TConnection& db = *f.dm->DB;
    TParams claim;
    claim.Set(QStringLiteral("id"), f.addNtf(1, 0, test::at(5, 9)));
    const int pid = count(db, QStringLiteral("SELECT pg_backend_pid()"));

    // Each statement runs for two seconds on the server; half a second in, its connection is
    // ended from elsewhere (as a server restart or a network break would end it), before
    // the server has committed anything of it.
    std::thread breaker([&f, pid] {
        QThread::msleep(500);
        std::unique_ptr<TConnection> admin = f.connect();
        TParams p;
        p.Set(QStringLiteral("pid"), pid);
        admin->Execute(QStringLiteral("SELECT pg_terminate_backend(:pid)"), p);
    });
    const QString sleep = QStringLiteral("(SELECT 1 FROM pg_sleep(2)) = 1");
    QString error;
    int result = -1;
    try {
        if (kind == QLatin1String("insert")) {
            TParams p;
            p.Set(QStringLiteral("n"), QStringLiteral("Анна"));
            db.ExecuteInsert(
                QStringLiteral("INSERT INTO tbMstr (MstrNm) SELECT :n WHERE %1").arg(sleep), p,
                QStringLiteral("MstrID"));
        } else if (kind == QLatin1String("claim")) {
            db.ExecuteUpdate(QStringLiteral("UPDATE tbNtf SET Sts = 1 WHERE (NtfID = :id) AND "
                                            "(Sts = 0) AND %1")
                                 .arg(sleep),
                             claim);
        } else {
            result = count(db, QStringLiteral("SELECT 7 WHERE %1").arg(sleep));
        }
    } catch (const EDatabaseError& e) {
        error = e.message();
    }
    breaker.join();

    QCOMPARE(db.Reconnects(), 1); // connected again in any case
    if (repeated) {
        QCOMPARE(error, QString());
        QCOMPARE(result, 7);
        return;
    }
    QVERIFY2(error.contains(QStringLiteral("неизвестно, сохранено ли изменение")),
             qPrintable(error));
    // Sent once and ended before its commit: nothing stored, and nothing sent again.
    QCOMPARE(count(db, QStringLiteral("SELECT Count(*) FROM tbMstr")), 0);
    QCOMPARE(count(db, QStringLiteral("SELECT Sum(Sts) FROM tbNtf")), 0);
}

void TestServerLink::openedAhead_data()
{
    QTest::addColumn<bool>("aheadRight"); // the opening ahead has the right password
    QTest::addColumn<bool>("connectRight");
    QTest::newRow("taken over") << true << true;
    QTest::newRow("another server asked for: opened anew") << false << true;
    QTest::newRow("a refusal is told by the connect") << false << false;
}

void TestServerLink::openedAhead()
{
    QFETCH(bool, aheadRight);
    QFETCH(bool, connectRight);
    Fixture f(QStringLiteral("ahead"));
    TServerParams wrong = f.server;
    wrong.password = QStringLiteral("not-the-Password-7");
    TConnection c;
    c.OpenPostgreSQLAhead(aheadRight ? f.server : wrong);
    QString error;
    try {
        c.ConnectPostgreSQL(connectRight ? f.server : wrong);
    } catch (const EDatabaseError& e) {
        error = e.message();
    }
    if (!connectRight) {
        QVERIFY2(error.contains(QStringLiteral("неверное имя пользователя или пароль")),
                 qPrintable(error));
        QVERIFY(!c.Connected());
        return;
    }
    QCOMPARE(error, QString());
    // The connection is this thread's: its statements run here, with the session's settings,
    // and another workstation's notices arrive through this thread's event loop.
    QCOMPARE(count(c, QStringLiteral("SELECT Count(*) FROM tbMstr")), 0);
    QSqlQuery style = c.Execute(QStringLiteral("SHOW DateStyle"));
    QVERIFY(style.next());
    QCOMPARE(style.value(0).toString(), QStringLiteral("ISO, YMD"));
    c.WatchChanges(true);
    QSignalSpy changed(&c, &TConnection::changedElsewhere);
    f.connect()->NotifyChange(QStringLiteral("tbMstr"));
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("tbMstr"));
}

void TestServerLink::openingAheadLeavesTheCallerFree()
{
    Fixture f(QStringLiteral("free"));
    auto relay = std::make_unique<TRelay>(f.server);
    TServerParams relayed = f.server;
    relayed.host = QStringLiteral("127.0.0.1");
    relayed.port = relay->Port();
    TConnection c;
    c.OpenPostgreSQLAhead(relayed);
    // The hand-shake goes on while this thread runs its loop (the relay's): libpq has had
    // the server's answer to its first request and sent the start of its session.
    QTRY_VERIFY_WITH_TIMEOUT(relay->fromClient.contains(QByteArrayLiteral("user")), 20000);
    QVERIFY(!c.Connected());
    // Asked for the server itself instead: the opening through the relay is dropped.
    relay.reset();
    c.ConnectPostgreSQL(f.server);
    QCOMPARE(count(c, QStringLiteral("SELECT Count(*) FROM tbMstr")), 0);
}

int main(int argc, char** argv)
{
    // As the program starts on a server workstation: the client library loads ahead, before
    // anything else of Qt's.
    const bool loadedBefore = libPqLoaded();
    {
        TServerLibraryLoad load;
    }
    g_libPqLoadedAhead = !loadedBefore && libPqLoaded();
    test::PrepareEnvironment();
    QCoreApplication app(argc, argv);
    TestServerLink tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_serverlink.moc"
