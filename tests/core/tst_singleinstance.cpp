// One copy per user: the lock, and the socket beside it through which a later start asks
// the running copy to show its window.

#include "TestEnv.h"
#include "core/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <future>

using namespace vistemar;

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondLockIsRefused();
    void laterStartAsksTheRunningCopyToShow();
    void nobodyListening_data();
    void nobodyListening();
};

void TestSingleInstance::secondLockIsRefused()
{
    const QString dir = test::NewCaseDir(QStringLiteral("lock"));
    TSingleInstanceLock first(dir);
    TSingleInstanceLock second(dir);
    QVERIFY(first.TryAcquire());
    QVERIFY(!second.TryAcquire());
    first.Release();
    QVERIFY(second.TryAcquire());
    QCOMPARE(QFileInfo(second.SocketName()).absolutePath(),
             QFileInfo(second.FileName()).absolutePath());
    QVERIFY(second.SocketName().endsWith(QLatin1String(".sock")));
}

void TestSingleInstance::laterStartAsksTheRunningCopyToShow()
{
    const QString dir = test::NewCaseDir(QStringLiteral("show"));
    TSingleInstanceLock lock(dir);
    QVERIFY(lock.TryAcquire());
    // A copy that crashed left its socket file behind: the next copy listens all the same.
    QFile stale(lock.SocketName());
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    TInstanceActivation running;
    QSignalSpy shown(&running, &TInstanceActivation::showRequested);
    QVERIFY(running.Listen(lock.SocketName()));
    // Only the user may connect.
    QCOMPARE(QFileInfo(lock.SocketName()).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                  QFileDevice::WriteOther),
             QFileDevice::Permissions());

    // The later start blocks until the running copy answers from its event loop.
    for (int i = 1; i <= 2; ++i) {
        auto asked = std::async(std::launch::async, [&lock] {
            return TInstanceActivation::RequestShow(lock.SocketName(), 5000);
        });
        QTRY_COMPARE(shown.count(), i);
        QVERIFY(asked.get());
    }
}

void TestSingleInstance::nobodyListening_data()
{
    QTest::addColumn<QString>("socket");
    QTest::newRow("no socket file") << QStringLiteral("none.sock");
    QTest::newRow("a file left by a crash") << QStringLiteral("stale.sock");
    QTest::newRow("a name too long for a socket") << QString(200, QLatin1Char('x'));
}

void TestSingleInstance::nobodyListening()
{
    QFETCH(QString, socket);
    const QString dir = test::NewCaseDir(QStringLiteral("nobody"));
    const QString name = dir + QLatin1Char('/') + socket;
    if (socket.startsWith(QLatin1String("stale"))) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QElapsedTimer t;
    t.start();
    QVERIFY(!TInstanceActivation::RequestShow(name, 5000));
    QVERIFY(t.elapsed() < 4000); // refused at once, not after the time-out
}

VISTEMAR_TEST_MAIN(TestSingleInstance, QCoreApplication)
#include "tst_singleinstance.moc"
