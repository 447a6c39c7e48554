// The queue's decisions without a database: the deadline of a row, when it expires, the
// state of a send result, what a failed send means for the row, settings that cannot send,
// the encryption setting and the countdown's text.

#include "TestEnv.h"
#include "core/DateTime.h"
#include "core/NtfQueue.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

// Registers TSmtpSettings as a metatype so that settingsProblem_data can use it as a column type
// and QFETCH can read it.
Q_DECLARE_METATYPE(vistemar::TSmtpSettings)

namespace {

// Builds every timestamp in one fixed month through MakeDateTime, so rows differ only by day and
// time.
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
    void sendOutcome_data();
    void sendOutcome();
    void settingsProblem_data();
    void settingsProblem();
    void smtpTls_data();
    void smtpTls();
    void loopbackHostName();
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

    // The work begins on day 20 at 12:00, and the reminder fell due exactly one day earlier.
    const QDateTime begin = at(20, 12);
    const QDateTime reminder = begin.addDays(-1);
    const QDateTime zero = ZeroDateTime();
    // A reminder (due 24 h ahead) may go until 6 h before the begin.
    QTest::newRow("reminder 7 h before") << false << reminder << begin << begin.addSecs(-7 * 3600)
                                         << begin.addSecs(-6 * 3600) << false;
    // A run exactly at the deadline is not expired: only a time after the deadline is.
    QTest::newRow("reminder 6 h before") << false << reminder << begin << begin.addSecs(-6 * 3600)
                                         << begin.addSecs(-6 * 3600) << false;
    // 5 h before the begin is later than the deadline of 6 h before, so the row has expired.
    QTest::newRow("reminder 5 h before") << false << reminder << begin << begin.addSecs(-5 * 3600)
                                         << begin.addSecs(-6 * 3600) << true;
    // A booking message: the begin less a quarter of the whole minutes since it was due
    // (1001 min 59 s: 1001 whole minutes, 250 of them).
    QTest::newRow("booking, minutes truncated")
        << false << begin.addSecs(-(1001 * 60 + 59)) << begin << begin.addSecs(-250 * 60 - 1)
        << begin.addSecs(-250 * 60) << false;
    // One second past the deadline of 250 minutes before the begin is enough to expire.
    QTest::newRow("booking, just late")
        << false << begin.addSecs(-(1001 * 60 + 59)) << begin << begin.addSecs(-250 * 60 + 1)
        << begin.addSecs(-250 * 60) << true;
    // Due after the begin (a work stored for a past day): the difference counts without sign.
    QTest::newRow("due after the begin")
        << false << begin.addSecs(40 * 60) << begin << begin.addSecs(-11 * 60)
        << begin.addSecs(-10 * 60) << false;
    // A null begin gives the zero date as the deadline, and any real time is after it.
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
    // The expiry check uses the returned deadline, not the column, so a wrong deadline fails at
    // the first comparison.
    const QDateTime got =
        NtfDeadline(singleRow ? TNtfRunKind::SingleRow : TNtfRunKind::Queue, sdt, begin);
    QCOMPARE(got, deadline);
    QCOMPARE(NtfExpired(now, got), expired);
}

void TestNtfQueue::sendResultBecomesState()
{
    // Success maps to state 2, and results 1 to 8 map to 11 to 18; the test checks no other
    // results.
    QCOMPARE(NtfStsOfSendResult(0), 2);
    for (int result = 1; result <= 8; ++result)
        QCOMPARE(NtfStsOfSendResult(result), 10 + result);
}

// What a run does with a row after the send: only the message's own refusals are final.
void TestNtfQueue::sendOutcome_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("temporary");
    QTest::addColumn<bool>("dataSent");
    QTest::addColumn<int>("outcome");
    // The outcome is handled as an int, both in the column and in sendOutcome.
    const auto row = [](const char* name, int result, bool temporary, bool dataSent,
                        TNtfSendOutcome outcome) {
        QTest::newRow(name) << result << temporary << dataSent << int(outcome);
    };
    row("sent", 0, false, false, TNtfSendOutcome::Sent);
    row("no connection, greeting, EHLO or TLS", 1, true, false, TNtfSendOutcome::Unreachable);
    // For results 2, 3 and 4 the temporary flag decides the outcome: a 5xx refusal is Refused,
    // while a 4xx answer or no answer is Unreachable.
    row("sender refused with 5xx", 2, false, false, TNtfSendOutcome::Refused);
    row("sender answered 4xx", 2, true, false, TNtfSendOutcome::Unreachable);
    row("recipient refused with 5xx", 3, false, false, TNtfSendOutcome::Refused);
    row("recipient: no answer", 3, true, false, TNtfSendOutcome::Unreachable);
    row("data refused with 5xx", 4, false, false, TNtfSendOutcome::Refused);
    row("data answered 4xx", 4, true, false, TNtfSendOutcome::Unreachable);
    // Once the data was handed over, a missing answer gives Uncertain instead of Unreachable.
    row("data handed over, no answer", 4, true, true, TNtfSendOutcome::Uncertain);
    // Missing or unusable settings (5, 7, 8, 9, 10) are Unsendable; a missing recipient (6) is
    // specific to one message and counts as Refused.
    row("no sender", 5, false, false, TNtfSendOutcome::Unsendable);
    row("no recipient", 6, false, false, TNtfSendOutcome::Refused);
    row("no server", 7, false, false, TNtfSendOutcome::Unsendable);
    row("no port", 8, false, false, TNtfSendOutcome::Unsendable);
    row("password in clear", 9, false, false, TNtfSendOutcome::Unsendable);
    row("no STARTTLS", 10, false, false, TNtfSendOutcome::Unsendable);
}

void TestNtfQueue::sendOutcome()
{
    QFETCH(int, result);
    QFETCH(bool, temporary);
    QFETCH(bool, dataSent);
    QFETCH(int, outcome);
    QCOMPARE(int(NtfSendOutcome(result, temporary, dataSent)), outcome);
}

void TestNtfQueue::settingsProblem_data()
{
    QTest::addColumn<TSmtpSettings>("smtp");
    QTest::addColumn<int>("problem");
    // good never sets SMTPPrt, so "complete" passes only if a default-built TSmtpSettings already
    // has a port; "no port" then clears it.
    TSmtpSettings good;
    good.FromEml = QStringLiteral("salon@example.test");
    good.SMTPSrv = QStringLiteral("smtp.example.test");
    good.SMTPUsr = QStringLiteral("salon");
    QTest::newRow("complete") << good << int(TSmtpProblem::None);
    TSmtpSettings s = good;
    s.FromEml.clear();
    QTest::newRow("no sender") << s << int(TSmtpProblem::NoSender);
    s = good;
    s.SMTPSrv.clear();
    QTest::newRow("no server") << s << int(TSmtpProblem::NoServer);
    s = good;
    s.SMTPPrt.clear();
    QTest::newRow("no port") << s << int(TSmtpProblem::NoPort);
    s = good;
    // A password that another user sealed is a problem in its own right, even though all other
    // fields are complete.
    s.SMTPPwdForeign = true;
    QTest::newRow("another user's password") << s << int(TSmtpProblem::ForeignPassword);
}

void TestNtfQueue::settingsProblem()
{
    QFETCH(TSmtpSettings, smtp);
    QFETCH(int, problem);
    QCOMPARE(int(SmtpSettingsProblem(smtp)), problem);
    // The problem text is empty exactly for the value 0, which this check treats as None.
    QCOMPARE(SmtpProblemText(TSmtpProblem(problem)).isEmpty(), problem == 0);
}

// "Шифрование:": the stored words, what an absent choice means, and which server names are
// this computer (where a password may go in clear).
void TestNtfQueue::smtpTls_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("effective");
    // With no stored word the port decides: 25 means no encryption, while 465 and 587 mean Ssl.
    // Blanks around the port are ignored.
    QTest::newRow("absent, port 25") << QString() << QStringLiteral("25") << int(TSmtpTls::None);
    QTest::newRow("absent, port 25 with blanks")
        << QString() << QStringLiteral(" 25 ") << int(TSmtpTls::None);
    QTest::newRow("absent, port 465") << QString() << QStringLiteral("465") << int(TSmtpTls::Ssl);
    QTest::newRow("absent, port 587") << QString() << QStringLiteral("587") << int(TSmtpTls::Ssl);
    // An unrecognised word is read like an absent one and follows the port.
    QTest::newRow("unknown word follows the port")
        << QStringLiteral("tls") << QStringLiteral("25") << int(TSmtpTls::None);
    QTest::newRow("none on 465") << QStringLiteral("none") << QStringLiteral("465")
                                 << int(TSmtpTls::None);
    // Stored words match regardless of case and override the port.
    QTest::newRow("ssl on 25") << QStringLiteral("SSL") << QStringLiteral("25")
                               << int(TSmtpTls::Ssl);
    QTest::newRow("starttls on 587")
        << QStringLiteral("StartTLS") << QStringLiteral("587") << int(TSmtpTls::StartTls);
}

void TestNtfQueue::smtpTls()
{
    QFETCH(QString, stored);
    QFETCH(QString, port);
    QFETCH(int, effective);
    const TSmtpTls tls = SmtpTlsFromText(stored);
    QCOMPARE(int(EffectiveSmtpTls(tls, port)), effective);
    // Explicit choices read back as the lower-case stored word. ByPort is skipped because it has
    // no word.
    if (tls != TSmtpTls::ByPort)
        QCOMPARE(SmtpTlsText(tls), stored.toLower());
}

void TestNtfQueue::loopbackHostName()
{
    // Accepted forms: the name in any case with a trailing dot, any address in 127.x.x.x, and ::1
    // with or without brackets.
    for (const char* local : {"localhost", "LOCALHOST.", "127.0.0.1", "127.12.3.4", "::1", "[::1]"})
        QVERIFY2(IsLoopbackHostName(QString::fromLatin1(local)), local);
    // Rejected: an octet above 255, a name under localhost as a domain, another IPv6 address and
    // the empty string. QVERIFY2 prints the failing name.
    for (const char* remote : {"smtp.example.ru", "128.0.0.1", "127.0.0.256", "10.0.0.1",
                               "localhost.example.ru", "::2", ""})
        QVERIFY2(!IsLoopbackHostName(QString::fromLatin1(remote)), remote);
}

void TestNtfQueue::countdownText()
{
    // Milliseconds become mm:ss; 599000 ms is 9 min 59 s.
    QCOMPARE(NtfCountdownText(600000), QStringLiteral("10:00"));
    QCOMPARE(NtfCountdownText(599000), QStringLiteral("09:59"));
    QCOMPARE(NtfCountdownText(1000), QStringLiteral("00:01"));
    QCOMPARE(NtfCountdownText(0), QStringLiteral("00:00"));
    // Negative times show as 00:00, and values above 10 minutes are not capped.
    QCOMPARE(NtfCountdownText(-5000), QStringLiteral("00:00"));
    QCOMPARE(NtfCountdownText(1200000), QStringLiteral("20:00"));
}

void TestNtfQueue::intervalFromEnvironment()
{
    // The variable is cleared first and last, so the result does not depend on the environment or
    // on test order.
    qunsetenv("VISTEMAR_NTF_INTERVAL");
    QCOMPARE(NtfIntervalSeconds(), qint64(600));
    qputenv("VISTEMAR_NTF_INTERVAL", "3");
    QCOMPARE(NtfIntervalSeconds(), qint64(3));
    // Only a positive whole number is taken: zero, negatives, fractions, words and the empty
    // string all give the default of 600 seconds.
    for (const char* bad : {"0", "-2", "1.5", "x", ""}) {
        qputenv("VISTEMAR_NTF_INTERVAL", bad);
        QCOMPARE(NtfIntervalSeconds(), qint64(600));
    }
    qunsetenv("VISTEMAR_NTF_INTERVAL");
}

VISTEMAR_TEST_MAIN(TestNtfQueue, QCoreApplication)
#include "tst_ntfqueue.moc"
