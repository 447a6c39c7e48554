// The queue's decisions without a database: the deadline of a row, when it expires, the
// state of a send result and the countdown's text.

#include "TestEnv.h"
#include "core/DateTime.h"
#include "core/NtfQueue.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

namespace {

QDateTime at(int day, int hour, int minute = 0, int second = 0)
{
    return MakeDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

} // namespace

class TestNtfQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deadline_data();
    void deadline();
    void sendResultBecomesState();
    void countdownText();
    void intervalFromEnvironment();
};

void TestNtfQueue::deadline_data()
{
    QTest::addColumn<bool>("singleRow");
    QTest::addColumn<QDateTime>("sdt");
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("deadline");
    QTest::addColumn<bool>("expired");

    const QDateTime begin = at(20, 12);
    const QDateTime reminder = begin.addDays(-1);
    const QDateTime zero = ZeroDateTime();
    // A reminder (due 24 h ahead) may go until 6 h before the begin.
    QTest::newRow("reminder 7 h before") << false << reminder << begin << begin.addSecs(-7 * 3600)
                                         << begin.addSecs(-6 * 3600) << false;
    QTest::newRow("reminder 6 h before") << false << reminder << begin << begin.addSecs(-6 * 3600)
                                         << begin.addSecs(-6 * 3600) << false;
    QTest::newRow("reminder 5 h before") << false << reminder << begin << begin.addSecs(-5 * 3600)
                                         << begin.addSecs(-6 * 3600) << true;
    // A booking message: the begin less a quarter of the whole minutes since it was due
    // (1001 min 59 s: 1001 whole minutes, 250 of them).
    QTest::newRow("booking, minutes truncated")
        << false << begin.addSecs(-(1001 * 60 + 59)) << begin << begin.addSecs(-250 * 60 - 1)
        << begin.addSecs(-250 * 60) << false;
    QTest::newRow("booking, just late")
        << false << begin.addSecs(-(1001 * 60 + 59)) << begin << begin.addSecs(-250 * 60 + 1)
        << begin.addSecs(-250 * 60) << true;
    // Due after the begin (a work stored for a past day): the difference counts without sign.
    QTest::newRow("due after the begin")
        << false << begin.addSecs(40 * 60) << begin << begin.addSecs(-11 * 60)
        << begin.addSecs(-10 * 60) << false;
    QTest::newRow("missing work") << false << at(10, 9) << QDateTime() << at(10, 9) << zero << true;
    QTest::newRow("begin at the zero date")
        << false << at(10, 9) << zero << at(10, 9) << zero << true;
    // An empty due time counts as the zero of the scale: the deadline falls decades back.
    QTest::newRow("empty due time") << false << QDateTime() << begin << at(10, 9)
                                    << begin.addSecs(-zero.secsTo(begin) / 60 / 4 * 60) << true;
    // The run right after a save: 3 minutes from when the row fell due.
    QTest::newRow("booking at once")
        << true << at(10, 9) << begin << at(10, 9, 3) << at(10, 9, 3) << false;
    QTest::newRow("booking over 3 minutes late")
        << true << at(10, 9) << begin << at(10, 9, 3, 1) << at(10, 9, 3) << true;
    QTest::newRow("booking of a missing work in time")
        << true << at(10, 9) << QDateTime() << at(10, 9, 1) << at(10, 9, 3) << false;
}

void TestNtfQueue::deadline()
{
    QFETCH(bool, singleRow);
    QFETCH(QDateTime, sdt);
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, deadline);
    QFETCH(bool, expired);
    const QDateTime got =
        NtfDeadline(singleRow ? TNtfRunKind::SingleRow : TNtfRunKind::Queue, sdt, begin);
    QCOMPARE(got, deadline);
    QCOMPARE(NtfExpired(now, got), expired);
}

void TestNtfQueue::sendResultBecomesState()
{
    QCOMPARE(NtfStsOfSendResult(0), 2);
    for (int result = 1; result <= 8; ++result)
        QCOMPARE(NtfStsOfSendResult(result), 10 + result);
}

void TestNtfQueue::countdownText()
{
    QCOMPARE(NtfCountdownText(600000), QStringLiteral("10:00"));
    QCOMPARE(NtfCountdownText(599000), QStringLiteral("09:59"));
    QCOMPARE(NtfCountdownText(1000), QStringLiteral("00:01"));
    QCOMPARE(NtfCountdownText(0), QStringLiteral("00:00"));
    QCOMPARE(NtfCountdownText(-5000), QStringLiteral("00:00"));
    QCOMPARE(NtfCountdownText(1200000), QStringLiteral("20:00"));
}

void TestNtfQueue::intervalFromEnvironment()
{
    qunsetenv("VISTEMAR_NTF_INTERVAL");
    QCOMPARE(NtfIntervalSeconds(), qint64(600));
    qputenv("VISTEMAR_NTF_INTERVAL", "3");
    QCOMPARE(NtfIntervalSeconds(), qint64(3));
    for (const char* bad : {"0", "-2", "1.5", "x", ""}) {
        qputenv("VISTEMAR_NTF_INTERVAL", bad);
        QCOMPARE(NtfIntervalSeconds(), qint64(600));
    }
    qunsetenv("VISTEMAR_NTF_INTERVAL");
}

VISTEMAR_TEST_MAIN(TestNtfQueue, QCoreApplication)
#include "tst_ntfqueue.moc"
