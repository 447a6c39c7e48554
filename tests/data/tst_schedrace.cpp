// Two workstations (two processes on one database: an SQLite file, or with VISTEMAR_TEST_PG
// the PostgreSQL test server) book the same master's same hours at the same moment, many
// times: each hour is stored exactly once, and every other attempt is refused.

#include "SchedFixture.h"
#include "TestWorkstation.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;
using namespace vistemar::test;

class TestScheduleRace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameHourFromTwoWorkstations();
};

void TestScheduleRace::sameHourFromTwoWorkstations()
{
    constexpr int kHours = 144; // sixteen days of nine hours
    TSchedFixture f(NewWorkstation(QStringLiteral("race")));
    const int master = f.AddMaster(QStringLiteral("Анна"));
    const QString start = TempDir() + QStringLiteral("/race-start");
    const QString worker =
        QCoreApplication::applicationDirPath() + QStringLiteral("/schedrace_worker");

    QProcess a;
    QProcess b;
    const QStringList args{QString::number(master), QString::number(kHours), start};
    for (QProcess* p : {&a, &b}) {
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setProcessEnvironment(WorkstationEnvironment(f.files));
        p->start(worker, args);
        QVERIFY2(p->waitForStarted(), qPrintable(p->errorString()));
    }
    // Both connected before either begins.
    for (QProcess* p : {&a, &b}) {
        while (!p->canReadLine())
            QVERIFY2(p->waitForReadyRead(60000), "a workstation did not connect");
        QCOMPARE(p->readLine(), QByteArray("ready\n"));
    }
    QFile go(start);
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();

    int saved = 0;
    int refused = 0;
    for (QProcess* p : {&a, &b}) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        const auto m = QRegularExpression(QStringLiteral("saved=(\\d+) refused=(\\d+)")).match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        qInfo("workstation: %s", qPrintable(m.captured(0))); // how the two shared the hours
        saved += m.captured(1).toInt();
        refused += m.captured(2).toInt();
    }
    QCOMPARE(saved, kHours);
    QCOMPARE(refused, kHours);

    QSqlQuery q = f.dm->DB->Execute(
        QStringLiteral("SELECT count(*), count(DISTINCT BeginDT) FROM tbDT WHERE Mstr = :m;"), [&] {
            TParams p;
            p.Set(QStringLiteral("m"), master);
            return p;
        }());
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), kHours);
    QCOMPARE(q.value(1).toInt(), kHours);
}

VISTEMAR_TEST_MAIN(TestScheduleRace, QCoreApplication)
#include "tst_schedrace.moc"
