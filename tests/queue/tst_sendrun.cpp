// The sending run against a real SMTP server (aiosmtpd) on this test's own loopback address:
// which rows a run takes and what it writes, the run right after a save, a save during a
// queue run, the countdown's label, and two processes sharing one queue (on an SQLite file,
// or with VISTEMAR_TEST_PG on the PostgreSQL test server).

#include "SendRunFixture.h"
#include "SmtpTestServer.h"
#include "TestWorkstation.h"
#include "core/Exceptions.h"
#include "core/NtfQueue.h"
#include "core/NtfState.h"
#include "data/NtfRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <exception>

using namespace vistemar;
using namespace vistemar::test;

namespace {

const QDateTime kNow = MakeDateTime(QDate(2026, 3, 10), QTime(12, 0));
const QString kRunning = QStringLiteral("Выполняется обработка очереди сообщений...");

QString Counting(const QString& countdown)
{
    return QStringLiteral("Обработка очереди сообщений через ") + countdown;
}

bool RunToEnd(TDM& dm, int ntfId)
{
    QSignalSpy finished(&dm, &TDM::SendThrFinished);
    dm.StartSendThr(ntfId);
    return finished.wait(60000);
}

} // namespace

class TestSendRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void queueRunOverRows_data();
    void queueRunOverRows();
    void runAfterSave_data();
    void runAfterSave();
    void sessionOpenedAheadWaitsForTheStep_data();
    void sessionOpenedAheadWaitsForTheStep();
    void saveDuringQueueRun();
    void emptyQueueLabelSequence();
    void databaseErrorEndsRunQuietly();
    void twoProcessesSendEachRowOnce();
};

void TestSendRun::init()
{
    qunsetenv("VISTEMAR_NTF_INTERVAL");
    Clock::SetFixedNow(kNow);
}

void TestSendRun::queueRunOverRows_data()
{
    QTest::addColumn<bool>("onThread");
    QTest::newRow("sending thread") << true;
    QTest::newRow("direct, as a command-line tool runs it") << false;
}

void TestSendRun::queueRunOverRows()
{
    QFETCH(bool, onThread);
    TSmtpServerSetup setup;
    setup.mode = QStringLiteral("refuse-some-rcpt");
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("queue"));
    f.UseServer(server.Host(), server.PortText());

    const QList<TQueueCase> cases = AddQueueCases(f, kNow);
    f.dm->tbNtf->Refresh();

    if (onThread) {
        QVERIFY(RunToEnd(*f.dm, 0));
    } else {
        TNtfRun run(*f.dm->DB, 0);
        run.ViewDS = f.dm->tbNtf;
        run.SmtpSettings = [&f] { return f.dm->SmtpSettings(); };
        run.AfterRun = [&f](bool restart) { f.dm->AfterSendRun(restart); };
        run.Execute();
        QVERIFY2(run.ErrorText().isEmpty(), qPrintable(run.ErrorText()));
        QCOMPARE(run.Counts().selected, 6);
        QCOMPARE(run.Counts().sent, 2);
        QCOMPARE(run.Counts().expired, 2);
        QCOMPARE(run.Counts().failed, 2);
    }

    for (const TQueueCase& c : cases) {
        const auto [sts, pdt] = f.Row(c.ntfId);
        QVERIFY2(sts == c.expected, c.name);
        // Every row the run took carries the moment of its outcome; the others none.
        QVERIFY2(pdt == (c.expected == c.state ? QDateTime() : kNow), c.name);
        // The view shows the new state without being read again.
        QVERIFY2(f.dm->tbNtf->Locate(QStringLiteral("NtfID"), c.ntfId), c.name);
        QVERIFY2(f.dm->tbNtf->Value(QStringLiteral("Sts")).toInt() == c.expected, c.name);
        QVERIFY2(f.dm->tbNtf->Value(QStringLiteral("PDt")).toDateTime() == pdt, c.name);
        QVERIFY2(f.dm->tbNtf->Value(QStringLiteral("clcStsNm")).toString() ==
                     NtfStateName(c.expected),
                 c.name);
    }
    // The server heard only of the rows that were to be sent: two went, one was refused. A
    // row's session may open while its row is taken (the sending thread), but a row that
    // expired or that another run took gets no envelope.
    const QList<QJsonObject> records = server.Stop();
    QCOMPARE(Recipients(records),
             QStringList({QStringLiteral("b@example.test"), QStringLiteral("r7@example.test")}));
    if (onThread)
        QVERIFY(Connections(records) >= 3 && Connections(records) <= int(cases.size()));
    else
        QCOMPARE(Connections(records), 3);
    QCOMPARE(Verbs(records).count(QStringLiteral("MAIL")), 3);
    QCOMPARE(Verbs(records).count(QStringLiteral("RCPT")), 3);
    // After a queue run the countdown starts again from the full interval.
    QCOMPARE(f.dm->NtfTimerText(), Counting(QStringLiteral("10:00")));
}

void TestSendRun::runAfterSave_data()
{
    QTest::addColumn<int>("age");   // seconds since the row fell due
    QTest::addColumn<int>("state"); // the row's state when the run starts
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("sent");
    QTest::newRow("at once") << 0 << 0 << int(nsSent) << true;
    QTest::newRow("3 minutes late") << 180 << 0 << int(nsSent) << true;
    QTest::newRow("over 3 minutes late") << 181 << 0 << int(nsExpired) << false;
    QTest::newRow("taken by another run") << 0 << int(nsProcessing) << int(nsProcessing) << false;
    QTest::newRow("already sent") << 0 << int(nsSent) << int(nsSent) << false;
}

void TestSendRun::runAfterSave()
{
    QFETCH(int, age);
    QFETCH(int, state);
    QFETCH(int, expected);
    QFETCH(bool, sent);
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("save"));
    f.UseServer(server.Host(), server.PortText());
    const int work = f.AddWork(kNow.addSecs(3600)); // too soon for a reminder
    const int id = f.AddNtf(work, state, kNow.addSecs(-age), QStringLiteral("anna@example.test"));
    f.dm->tbNtf->Refresh();
    f.dm->RestartNtfTimer(true);
    QCOMPARE(f.dm->NtfTimerText(), Counting(QStringLiteral("10:00")));

    // What the save does with processing on.
    f.dm->HaltNtfTimer();
    QCOMPARE(f.dm->NtfTimerText(), QStringLiteral("Обработка очереди сообщений остановлена"));
    f.dm->StopSendThr();
    QVERIFY(RunToEnd(*f.dm, id));

    QCOMPARE(f.Row(id).first, expected);
    QCOMPARE(Messages(server.Stop()).size(), sent ? 1 : 0);
    // The countdown goes on from where it was (09:59, or a tick later on a slow machine).
    QVERIFY2(f.dm->NtfTimerText().startsWith(Counting(QStringLiteral("09:5"))),
             qPrintable(f.dm->NtfTimerText()));
}

void TestSendRun::sessionOpenedAheadWaitsForTheStep_data()
{
    // What happens in the second row's step, while its session opens with the settings the
    // first step read.
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("senders"); // of the messages, in the rows' order
    QTest::addColumn<int>("secondState");
    QTest::addColumn<int>("connections");
    const QString a = QStringLiteral("salon@example.test");
    const QString b = QStringLiteral("new@example.test");
    QTest::newRow("nothing") << QString() << QStringList({a, a, a}) << int(nsSent) << 3;
    QTest::newRow("the sender changed")
        << QStringLiteral("sender") << QStringList({a, b, b}) << int(nsSent) << 4;
    QTest::newRow("the step failed")
        << QStringLiteral("fail") << QStringList({a, a, a}) << int(nsSent) << 4;
    QTest::newRow("another run took the row")
        << QStringLiteral("taken") << QStringList({a, a}) << int(nsProcessing) << 3;
}

// A row's session opens while its step writes the last outcome and takes the row; the
// message goes only with the row taken, and with the settings that step read.
void TestSendRun::sessionOpenedAheadWaitsForTheStep()
{
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, senders);
    QFETCH(int, secondState);
    QFETCH(int, connections);
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("ahead"));
    f.UseServer(server.Host(), server.PortText());
    const int work = f.AddWork(kNow.addDays(2));
    QList<int> ids;
    for (int i = 0; i < 3; ++i)
        ids << f.AddNtf(work, 0, kNow.addSecs(-60), QStringLiteral("p%1@example.test").arg(i));

    TNtfRun run(*f.dm->DB, 0);
    run.ViewDS = f.dm->tbNtf;
    int steps = 0;
    run.SmtpSettings = [&] {
        TSmtpSettings smtp = f.dm->SmtpSettings();
        if (++steps == 2) {
            if (meanwhile == QLatin1String("fail"))
                throw EDatabaseError(QStringLiteral("the step failed"));
            if (meanwhile == QLatin1String("taken"))
                f.dm->DB->Execute(
                    QStringLiteral("UPDATE tbNtf SET Sts = 1 WHERE NtfID = %1;").arg(ids[1]));
        }
        if (steps >= 2 && meanwhile == QLatin1String("sender"))
            smtp.FromEml = QStringLiteral("new@example.test");
        return smtp;
    };
    // The steps run where they are started; what they throw comes out of the wait.
    std::exception_ptr error;
    run.StartStep = [&error](const std::function<void()>& step) {
        try {
            step();
        } catch (...) {
            error = std::current_exception();
        }
    };
    run.AwaitStep = [&error] {
        if (error)
            std::rethrow_exception(std::exchange(error, nullptr));
    };
    run.Execute();
    QVERIFY2(run.ErrorText().isEmpty(), qPrintable(run.ErrorText()));
    QCOMPARE(run.Counts().sent, int(senders.size()));

    QCOMPARE(f.Row(ids[0]).first, int(nsSent));
    QCOMPARE(f.Row(ids[1]).first, secondState);
    QCOMPARE(f.Row(ids[2]).first, int(nsSent));
    const QList<QJsonObject> records = server.Stop();
    QStringList sent;
    for (const QJsonObject& m : Messages(records))
        sent << m.value(QLatin1String("mail_from")).toString();
    QCOMPARE(sent, senders);
    QCOMPARE(Verbs(records).count(QStringLiteral("MAIL")), int(senders.size()));
    QCOMPARE(Connections(records), connections);
}

void TestSendRun::saveDuringQueueRun()
{
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("during"));
    f.UseServer(server.Host(), server.PortText());
    const int work = f.AddWork(kNow.addDays(2));
    {
        TTransaction t(*f.dm->DB);
        for (int i = 0; i < 300; ++i)
            f.AddNtf(work, 0, kNow.addSecs(-3600), QStringLiteral("q%1@example.test").arg(i));
        t.Commit();
    }
    f.dm->tbNtf->Refresh();

    // The countdown reaches zero: the queue run starts.
    f.dm->tmrSenfNtfTimer();
    QCOMPARE(f.dm->NtfTimerText(), kRunning);
    QVERIFY(f.dm->IsSendThrRunning());
    QTRY_VERIFY_WITH_TIMEOUT(f.CountInState(nsSent) >= 5, 30000);

    // A work is stored meanwhile: its booking message goes at once.
    const int booking =
        f.AddNtf(f.AddWork(kNow.addSecs(7200)), 0, kNow, QStringLiteral("booking@example.test"));
    f.dm->tbNtf->Refresh();
    f.dm->HaltNtfTimer();
    f.dm->StopSendThr();
    // The queue run stopped after its current row and started the countdown afresh.
    QCOMPARE(f.CountInState(nsProcessing), 0);
    const int sentByQueueRun = f.CountInState(nsSent);
    QVERIFY(f.CountInState(nsWaiting) > 1);
    QCOMPARE(f.dm->NtfTimerText(), Counting(QStringLiteral("10:00")));

    QVERIFY(RunToEnd(*f.dm, booking));
    QCOMPARE(f.Row(booking).first, int(nsSent));
    QCOMPARE(f.CountInState(nsSent), sentByQueueRun + 1);
    const QStringList recipients = Recipients(server.Stop());
    QCOMPARE(recipients.size(), sentByQueueRun + 1);
    QCOMPARE(QSet<QString>(recipients.begin(), recipients.end()).size(), recipients.size());
    QVERIFY(recipients.contains(QStringLiteral("booking@example.test")));
}

void TestSendRun::emptyQueueLabelSequence()
{
    qputenv("VISTEMAR_NTF_INTERVAL", "2");
    TSendRunFixture f(QStringLiteral("empty"));
    QCOMPARE(f.dm->NtfInterval(), qint64(2));
    QStringList texts;
    QList<qint64> moments;
    QElapsedTimer clock;
    clock.start();
    connect(f.dm.get(), &TDM::NtfTimerTextChanged, this, [&](const QString& text) {
        texts << text;
        moments << clock.elapsed();
    });
    f.dm->RestartNtfTimer(true);
    QSignalSpy finished(f.dm.get(), &TDM::SendThrFinished);
    QVERIFY(finished.wait(20000));
    QCOMPARE(texts,
             QStringList({Counting(QStringLiteral("00:02")), Counting(QStringLiteral("00:01")),
                          kRunning, Counting(QStringLiteral("00:02"))}));
    // The run starts two ticks after the restart and shows itself for about a second.
    QVERIFY2(moments.at(2) >= 1800, qPrintable(QString::number(moments.at(2))));
    QVERIFY2(moments.at(3) - moments.at(2) >= 900,
             qPrintable(QString::number(moments.at(3) - moments.at(2))));

    // Switched off: the label says so and the countdown stays off.
    f.dm->SetNtfEnabled(false);
    f.dm->DisableNtfTimer();
    f.dm->RestartNtfTimer(true);
    QCOMPARE(f.dm->NtfTimerText(), QStringLiteral("Отправка сообщений отключена"));
    QVERIFY(!f.dm->tmrSenfNtf->isActive());
}

void TestSendRun::databaseErrorEndsRunQuietly()
{
    TSendRunFixture f(QStringLiteral("broken"));
    const int id = f.AddNtf(0, 0, kNow.addSecs(-60), QStringLiteral("a@example.test"));
    f.dm->DB->Execute(QStringLiteral("ALTER TABLE tbNtf RENAME TO tbNtfGone;"));
    QVERIFY(RunToEnd(*f.dm, 0));
    QCOMPARE(f.dm->NtfTimerText(), Counting(QStringLiteral("10:00")));
    f.dm->DB->Execute(QStringLiteral("ALTER TABLE tbNtfGone RENAME TO tbNtf;"));
    QCOMPARE(f.Row(id).first, int(nsWaiting));
}

void TestSendRun::twoProcessesSendEachRowOnce()
{
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(NewWorkstation(QStringLiteral("two")));
    const int rows = 300;
    const int work = f.AddWork(kNow.addDays(2));
    {
        TTransaction t(*f.dm->DB);
        for (int i = 0; i < rows; ++i)
            f.AddNtf(work, 0, kNow.addSecs(-3600), QStringLiteral("p%1@example.test").arg(i),
                     QStringLiteral("Сообщение %1").arg(i));
        t.Commit();
    }

    // One process runs the program's sending thread, the other the run directly.
    QList<QProcess*> workers;
    for (const QString& mode : {QStringLiteral("thread"), QStringLiteral("direct")}) {
        auto* p = new QProcess(this);
        QProcessEnvironment env = WorkstationEnvironment(f.files);
        env.insert(QStringLiteral("VISTEMAR_NOW"), DateTimeToDbText(kNow));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(BinDir() + QStringLiteral("/tst_sendrun_worker"),
                 {f.files.DBFileName, server.Host(), server.PortText(), mode});
        workers << p;
    }
    for (QProcess* p : workers) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    QCOMPARE(f.CountInState(nsSent), rows);
    const QList<QJsonObject> messages = Messages(server.Stop());
    QCOMPARE(messages.size(), rows);
    QSet<QString> subjects;
    for (const QJsonObject& m : messages)
        subjects.insert(m.value(QLatin1String("subject")).toString());
    QCOMPARE(subjects.size(), rows);
}

VISTEMAR_TEST_MAIN(TestSendRun, QCoreApplication)
#include "tst_sendrun.moc"
