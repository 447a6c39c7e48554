// The queue on a bad day, against a real SMTP server (aiosmtpd) on this test's own loopback
// address: a server down, deferring or silent leaves the rows waiting for the next run; a
// server that goes away in the middle of a run leaves every row it took recorded sent; a
// run killed while it sends leaves its row "Отправка прервана" for the next run to find; a
// stop during a silent server ends soon with the row waiting; settings that cannot send
// (another user's password) touch nothing; an interrupted row sent again by hand, a failed
// one sent again as a new row; and the countdown after a save in its last second.

#include "SendRunFixture.h"
#include "SmtpTestServer.h"
#include "core/NtfQueue.h"
#include "data/NtfRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace vistemar;
using namespace vistemar::test;

namespace {

const QDateTime kNow = MakeDateTime(QDate(2026, 3, 10), QTime(12, 0));

bool RunToEnd(TDM& dm, int ntfId)
{
    QSignalSpy finished(&dm, &TDM::SendThrFinished);
    dm.StartSendThr(ntfId);
    return finished.wait(60000);
}

// `count` rows due an hour ago for a work two days ahead, to r0@ ... r<count-1>@.
QList<int> AddDueRows(TSendRunFixture& f, int count)
{
    const int work = f.AddWork(kNow.addDays(2));
    QList<int> ids;
    for (int i = 0; i < count; ++i)
        ids << f.AddNtf(work, nsWaiting, kNow.addSecs(-3600),
                        QStringLiteral("r%1@example.test").arg(i));
    f.dm->tbNtf->Refresh();
    return ids;
}

// Waits until one of the rows is being sent; returns it (0: none in time).
int WaitForRowInProgress(TSendRunFixture& f, const QList<int>& ids)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        for (int id : ids)
            if (f.Row(id).first == nsProcessing)
                return id;
        QTest::qWait(20);
    }
    return 0;
}

} // namespace

class TestQueueOutage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void outageLeavesRowsWaiting_data();
    void outageLeavesRowsWaiting();
    void serverGoneMidRunKeepsEveryOutcome();
    void killedRunLeavesRowInterrupted();
    void stopDuringSilentServer();
    void stopDuringSessionOpenedAhead();
    void foreignPasswordTouchesNothing();
    void interruptedRowSentAgainByHand();
    void failedRowSentAgainAsNewRow_data();
    void failedRowSentAgainAsNewRow();
    void countdownGoesOnAfterSaveInLastSecond();
};

void TestQueueOutage::init()
{
    qunsetenv("VISTEMAR_NTF_INTERVAL");
    Clock::SetFixedNow(kNow);
}

// The server down, deferring, silent or closing at once: the run ends at its first row,
// which waits again with the rest; nothing is marked failed. The next run, with the server
// back, sends every row once. A server that takes a message whole and never answers leaves
// that one row "Отправка прервана" (it may have gone out).
void TestQueueOutage::outageLeavesRowsWaiting_data()
{
    QTest::addColumn<QString>("mode"); // "down": nothing listens
    QTest::addColumn<int>("firstRow"); // the state the first row is left in
    QTest::addColumn<QString>("notice");
    const QString unreachable = QStringLiteral("Почтовый сервер недоступен");
    QTest::newRow("server down") << QStringLiteral("down") << int(nsWaiting) << unreachable;
    QTest::newRow("greeting refused")
        << QStringLiteral("refuse-greeting") << int(nsWaiting) << unreachable;
    QTest::newRow("no greeting") << QStringLiteral("silent") << int(nsWaiting) << unreachable;
    QTest::newRow("recipient deferred (451)")
        << QStringLiteral("defer-rcpt") << int(nsWaiting) << unreachable;
    QTest::newRow("message taken, never answered")
        << QStringLiteral("silent-after-data") << int(nsInterrupted) << unreachable;
}

void TestQueueOutage::outageLeavesRowsWaiting()
{
    QFETCH(QString, mode);
    QFETCH(int, firstRow);
    QFETCH(QString, notice);
    TSendRunFixture f(QStringLiteral("outage"));
    TNtfMailOptions quick;
    quick.TimeoutMs = 500; // the silent servers
    f.dm->SetNtfMailOptions(quick);
    const QList<int> ids = AddDueRows(f, 5);

    QStringList firstRecipients;
    {
        std::unique_ptr<TSmtpTestServer> bad;
        if (mode != QLatin1String("down")) {
            TSmtpServerSetup setup;
            setup.mode = mode;
            bad = std::make_unique<TSmtpTestServer>(setup);
            QVERIFY2(bad->Started(), qPrintable(bad->ErrorText()));
        }
        f.UseServer(OwnLoopbackAddress(), QStringLiteral("25"));
        QVERIFY(RunToEnd(*f.dm, 0));
        if (bad)
            firstRecipients = Recipients(bad->Stop());
    }
    // The first row was tried; the run ended there.
    QCOMPARE(f.Row(ids.first()).first, firstRow);
    QCOMPARE(f.Row(ids.first()).second, kNow);
    for (int id : ids.mid(1))
        QCOMPARE(f.Row(id), std::make_pair(int(nsWaiting), QDateTime()));
    QVERIFY2(f.dm->NtfNoticeText().startsWith(notice), qPrintable(f.dm->NtfNoticeText()));
    // The view shows the row as the table has it.
    QVERIFY(f.dm->tbNtf->Locate(QStringLiteral("NtfID"), ids.first()));
    QCOMPARE(f.dm->tbNtf->Value(QStringLiteral("Sts")).toInt(), firstRow);

    // The server is back: the next run sends every waiting row, once.
    TSmtpTestServer good(TSmtpServerSetup{});
    QVERIFY2(good.Started(), qPrintable(good.ErrorText()));
    QVERIFY(RunToEnd(*f.dm, 0));
    QCOMPARE(f.CountInState(nsSent), firstRow == nsWaiting ? 5 : 4);
    QCOMPARE(f.CountInState(nsWaiting), 0);
    QCOMPARE(f.dm->NtfNoticeText(), QString());
    QStringList all = Recipients(good.Stop()) + firstRecipients;
    QCOMPARE(all.size(), 5);
    QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 5);
}

// The server goes away while a run sends: every message it took is recorded sent (the one
// it may have taken whole without answering is "Отправка прервана"), the row being sent when
// it went waits again with the rest, and no row is left taken.
void TestQueueOutage::serverGoneMidRunKeepsEveryOutcome()
{
    TSendRunFixture f(QStringLiteral("gone"));
    TNtfMailOptions quick;
    quick.TimeoutMs = 500;
    f.dm->SetNtfMailOptions(quick);
    const int rows = 1000;
    {
        TTransaction t(*f.dm->DB);
        AddDueRows(f, rows);
        t.Commit();
    }
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    f.UseServer(server.Host(), server.PortText());
    QSignalSpy finished(f.dm.get(), &TDM::SendThrFinished);
    QVERIFY(f.dm->StartSendThr(0));
    QTRY_VERIFY_WITH_TIMEOUT(f.CountInState(nsSent) >= 10, 30000);
    const QStringList received = Recipients(server.Stop());
    QVERIFY(!finished.isEmpty() || finished.wait(60000));

    QSet<QString> sent;
    QSet<QString> interrupted;
    int waiting = 0;
    QSqlQuery q = f.dm->DB->Execute(QStringLiteral("SELECT Recv, Sts FROM tbNtf;"));
    while (q.next()) {
        const QString recv = q.value(0).toString();
        switch (q.value(1).toInt()) {
        case nsSent:
            sent.insert(recv);
            break;
        case nsInterrupted:
            interrupted.insert(recv);
            break;
        case nsWaiting:
            ++waiting;
            break;
        default:
            QFAIL(qPrintable(recv + QStringLiteral(" left in state ") + q.value(1).toString()));
        }
    }
    const QSet<QString> took(received.begin(), received.end());
    QCOMPARE(took.size(), received.size());
    QVERIFY2(sent.size() >= 10 && sent.size() < rows, qPrintable(QString::number(sent.size())));
    QVERIFY(interrupted.size() <= 1);
    QCOMPARE(sent.size() + interrupted.size() + waiting, rows);
    QVERIFY((sent - took).isEmpty());
    QVERIFY((took - sent - interrupted).isEmpty());
    QVERIFY2(f.dm->NtfNoticeText().startsWith(QStringLiteral("Почтовый сервер недоступен")),
             qPrintable(f.dm->NtfNoticeText()));
}

// A run killed while its server takes a message: its row stays taken until the next run,
// once the longest send is over, marks it "Отправка прервана" and sends the others once.
void TestQueueOutage::killedRunLeavesRowInterrupted()
{
    TSmtpServerSetup setup;
    setup.mode = QStringLiteral("slow"); // a second for each message
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("killed"));
    f.UseServer(server.Host(), server.PortText());
    const QList<int> ids = AddDueRows(f, 4);

    QProcess worker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISTEMAR_NOW"), DateTimeToDbText(kNow));
    worker.setProcessEnvironment(env);
    worker.setProcessChannelMode(QProcess::ForwardedChannels);
    worker.start(BinDir() + QStringLiteral("/tst_sendrun_worker"),
                 {f.files.DBFileName, server.Host(), server.PortText(), QStringLiteral("direct")});
    const int taken = WaitForRowInProgress(f, ids);
    QVERIFY(taken != 0);
    worker.kill(); // SIGKILL: no outcome is written
    QVERIFY(worker.waitForFinished(30000));
    QCOMPARE(f.Row(taken).first, int(nsProcessing));

    // A run soon after leaves the row alone: its run might still be sending.
    Clock::SetFixedNow(kNow.addSecs(60));
    TNtfRun early(*f.dm->DB, 0);
    early.SmtpSettings = [&f] { return f.dm->SmtpSettings(); };
    early.Execute();
    QCOMPARE(early.Counts().interrupted, 0);
    QCOMPARE(f.Row(taken).first, int(nsProcessing));

    Clock::SetFixedNow(kNow.addSecs(TNtfRun::ClaimExpirySeconds() + 60));
    TNtfRun late(*f.dm->DB, 0);
    late.SmtpSettings = [&f] { return f.dm->SmtpSettings(); };
    late.Execute();
    QVERIFY2(late.ErrorText().isEmpty(), qPrintable(late.ErrorText()));
    QCOMPARE(late.Counts().interrupted, 1);
    QCOMPARE(f.Row(taken).first, int(nsInterrupted));
    QCOMPARE(f.Row(taken).second, kNow); // when it was taken
    QCOMPARE(f.CountInState(nsSent), 3);

    // No message went twice; the interrupted one may or may not have gone.
    const QStringList recipients = Recipients(server.Stop());
    QCOMPARE(QSet<QString>(recipients.begin(), recipients.end()).size(), recipients.size());
    QVERIFY(recipients.size() == 3 || recipients.size() == 4);
}

// SIGTERM, a save or the session's end stop a run; against a server that holds the send in
// silence the stop comes within the grace, and the row waits for the next run.
void TestQueueOutage::stopDuringSilentServer()
{
    TSmtpServerSetup setup;
    setup.mode = QStringLiteral("silent");
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("stop")); // the full minute per step
    f.UseServer(server.Host(), server.PortText());
    const QList<int> ids = AddDueRows(f, 3);

    f.dm->StartSendThr(0);
    const int taken = WaitForRowInProgress(f, ids);
    QVERIFY(taken != 0);
    QElapsedTimer clock;
    clock.start();
    f.dm->StopSendThr();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(f.CountInState(nsWaiting), 3);
    // A stop is no outage: nothing to tell.
    QCOMPARE(f.dm->NtfNoticeText(), QString());
}

// A stop while the second row's message goes, in the session opened while its step took the
// row: the stop waits for that row's end, which is never "taken"; nothing after it is
// touched and no message goes twice.
void TestQueueOutage::stopDuringSessionOpenedAhead()
{
    TSmtpServerSetup setup;
    setup.mode = QStringLiteral("slow"); // a second for each message
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("stopahead"));
    f.UseServer(server.Host(), server.PortText());
    const QList<int> ids = AddDueRows(f, 4);

    f.dm->StartSendThr(0);
    QTRY_VERIFY_WITH_TIMEOUT(f.Row(ids[1]).first == nsProcessing, 30000);
    f.dm->StopSendThr();
    QCOMPARE(f.Row(ids[0]).first, int(nsSent));
    const int second = f.Row(ids[1]).first;
    // Sent within the stop's grace, given back unsent, or handed over without an answer.
    QVERIFY2(second == nsSent || second == nsWaiting || second == nsInterrupted,
             qPrintable(QString::number(second)));
    QCOMPARE(f.Row(ids[2]).first, int(nsWaiting));
    QCOMPARE(f.Row(ids[3]).first, int(nsWaiting));
    const QStringList received = Recipients(server.Stop());
    QCOMPARE(received.count(QStringLiteral("r0@example.test")), 1);
    if (second != nsInterrupted)
        QCOMPARE(received.count(QStringLiteral("r1@example.test")), second == nsSent ? 1 : 0);
    QVERIFY(!received.contains(QStringLiteral("r2@example.test")));
    QVERIFY(!received.contains(QStringLiteral("r3@example.test")));
}

// A password sealed by another user of this computer: no row is touched, no server asked,
// and the notifications tab says why.
void TestQueueOutage::foreignPasswordTouchesNothing()
{
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("foreign"));
    f.UseServer(server.Host(), server.PortText());
    TSmtpSettings smtp = f.dm->SmtpSettings();
    smtp.SMTPUsr = QStringLiteral("salon");
    smtp.SMTPPwdForeign = true;
    f.dm->SetSmtpSettings(smtp);
    QCOMPARE(f.dm->NtfNoticeText(), SmtpProblemText(TSmtpProblem::ForeignPassword));

    QList<int> ids = AddDueRows(f, 2);
    ids << f.AddNtf(f.AddWork(kNow.addDays(1)), nsWaiting, kNow,
                    QStringLiteral("booking@example.test"));
    QVERIFY(RunToEnd(*f.dm, 0));
    QVERIFY(RunToEnd(*f.dm, ids.last())); // a booking message's own run
    for (int id : ids)
        QCOMPARE(f.Row(id), std::make_pair(int(nsWaiting), QDateTime()));
    QCOMPARE(Connections(server.Stop()), 0);
    // Switched off here, the workstation has nothing to tell.
    f.dm->SetNtfEnabled(false);
    QCOMPARE(f.dm->NtfNoticeText(), QString());
}

void TestQueueOutage::interruptedRowSentAgainByHand()
{
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("resend"));
    f.UseServer(server.Host(), server.PortText());
    const int work = f.AddWork(kNow.addDays(2));
    const int interrupted =
        f.AddNtf(work, nsInterrupted, kNow.addDays(-1), QStringLiteral("again@example.test"));
    const int sent = f.AddNtf(work, nsSent, kNow.addDays(-1), QStringLiteral("once@example.test"));
    f.dm->tbNtf->Refresh();

    QSignalSpy finished(f.dm.get(), &TDM::SendThrFinished);
    QVERIFY(f.dm->ResendNtf(interrupted)); // processing is on: a run for it at once
    QVERIFY(finished.wait(60000));
    QCOMPARE(f.Row(interrupted), std::make_pair(int(nsSent), kNow));
    QVERIFY(!f.dm->ResendNtf(sent));
    QCOMPARE(f.Row(sent).first, int(nsSent));
    QCOMPARE(Recipients(server.Stop()), QStringList{QStringLiteral("again@example.test")});
}

void TestQueueOutage::failedRowSentAgainAsNewRow_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("recipient"); // as corrected; empty: nothing is added
    QTest::newRow("failed, address corrected") << int(nsFailedBase) + 3 << "right@example.test";
    QTest::newRow("expired, same address") << int(nsExpired) << "late@example.test";
    QTest::newRow("sent: not again") << int(nsSent) << QString();
    QTest::newRow("interrupted: put back instead") << int(nsInterrupted) << QString();
    QTest::newRow("waiting: not again") << int(nsWaiting) << QString();
}

// A failed or expired row goes again as a new row of the same work, subject and text to the
// corrected recipient, due now; the old row stays as it was. The next queue run delivers it.
void TestQueueOutage::failedRowSentAgainAsNewRow()
{
    QFETCH(int, state);
    QFETCH(QString, recipient);
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("again"));
    f.UseServer(server.Host(), server.PortText());
    f.dm->SetNtfEnabled(false); // the queue run below sends it
    const int work = f.AddWork(kNow.addDays(2));
    const int old = f.AddNtf(work, state, kNow.addDays(-1), QStringLiteral("wrong@example"),
                             QStringLiteral("Запись на 12.03"));
    f.dm->tbNtf->Refresh();
    const auto before = f.Row(old);

    const int added =
        f.dm->SendNtfAgain(old, recipient.isEmpty() ? QStringLiteral("x@example.test") : recipient);
    QCOMPARE(f.Row(old), before);
    if (recipient.isEmpty()) {
        QCOMPARE(added, 0);
        QCOMPARE(f.CountInState(nsWaiting), state == nsWaiting ? 1 : 0);
        return;
    }
    QVERIFY(added > old);
    TParams p;
    p.Set(QStringLiteral("id"), added);
    QSqlQuery q = f.dm->DB->Execute(
        QStringLiteral("SELECT DT, Recv, Sbj, Msg, Sts, SDt FROM tbNtf WHERE NtfID = :id;"), p);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), work);
    QCOMPARE(q.value(1).toString(), recipient);
    QCOMPARE(q.value(2).toString(), QStringLiteral("Запись на 12.03"));
    QCOMPARE(q.value(3).toString(), QStringLiteral("Текст"));
    QCOMPARE(q.value(4).toInt(), int(nsWaiting));
    QCOMPARE(DateTimeFromDbText(q.value(5).toString()), kNow);
    // The view shows the new row without being read again.
    QVERIFY(f.dm->tbNtf->Locate(QStringLiteral("NtfID"), added));

    QVERIFY(RunToEnd(*f.dm, 0));
    QCOMPARE(f.Row(added), std::make_pair(int(nsSent), kNow));
    QCOMPARE(f.Row(old), before);
    QCOMPARE(Recipients(server.Stop()), QStringList{recipient});
}

// A save in the countdown's last second: the booking message's run ends while the tick asks
// for the queue run, whose request is dropped; the countdown must start again.
void TestQueueOutage::countdownGoesOnAfterSaveInLastSecond()
{
    qputenv("VISTEMAR_NTF_INTERVAL", "2");
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("countdown"));
    f.UseServer(server.Host(), server.PortText());
    const int booking = f.AddNtf(f.AddWork(kNow.addSecs(7200)), nsWaiting, kNow,
                                 QStringLiteral("booking@example.test"));
    f.dm->tbNtf->Refresh();

    f.dm->RestartNtfTimer(true);
    QTRY_COMPARE_WITH_TIMEOUT(f.dm->NtfTimerText(),
                              QStringLiteral("Обработка очереди сообщений через 00:01"), 5000);
    // The work is stored now, before the next tick would start the queue run.
    f.dm->HaltNtfTimer();
    f.dm->StopSendThr();
    QVERIFY(RunToEnd(*f.dm, booking));
    QCOMPARE(f.Row(booking).first, int(nsSent));
    QVERIFY(f.dm->tmrSenfNtf->isActive());
    QVERIFY2(f.dm->NtfTimerText().startsWith(QStringLiteral("Обработка очереди сообщений через")),
             qPrintable(f.dm->NtfTimerText()));
    qunsetenv("VISTEMAR_NTF_INTERVAL");
}

VISTEMAR_TEST_MAIN(TestQueueOutage, QCoreApplication)
#include "tst_queueoutage.moc"
