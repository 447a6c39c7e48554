// A lost server connection on the PostgreSQL test server: a statement that could not have
// reached the server runs on a new connection, a change whose outcome is unknown is reported
// and never sent twice, and a read is simply read again.

#include "LayerFixture.h"
#include "core/Exceptions.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTest>
#include <thread>

using namespace vistemar;
using test::Fixture;

namespace {

int count(TConnection& db, const QString& statement)
{
    QSqlQuery q = db.Execute(statement);
    return q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestServerLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void closedWhileIdleOpensAgainBeforeAWrite();
    void brokenDuringAStatement_data();
    void brokenDuringAStatement();
};

void TestServerLink::init()
{
    if (!test::onServer())
        QSKIP("needs the PostgreSQL test server");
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

VISTEMAR_TEST_MAIN(TestServerLink, QCoreApplication)
#include "tst_serverlink.moc"
