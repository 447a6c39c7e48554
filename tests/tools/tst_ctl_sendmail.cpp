// vistemarctl sendmail as a process against a real SMTP server on loopback: exit codes,
// printed result, options passed on empty, and the password taken from the environment
// only and never printed.

#include "SmtpTestServer.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

using namespace vistemar::test;

namespace {

constexpr int kProcessMs = 60000; // bounds a hung process only

// The password mixes Latin and Cyrillic letters. The server accepts it for the user "admin" (see
// the setup in sendmail()), and the final checks require it to appear in neither stdout nor
// stderr, whichever row runs.
const QString kPassword = QStringLiteral("Tajna-пароль-4711");
const QString kSubject = QStringLiteral("Напоминание о записи");
// The second line of the body starts with a dot. The last comparison in sendmail() requires the
// body to arrive exactly as written, with only LF turned into CRLF, so that line must come through
// unchanged.
const QByteArray kBody = QStringLiteral("Анна, ждём вас завтра в 10:00.\n.Салон\n").toUtf8();

} // namespace

class TestCtlSendmail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sendmail_data();
    void sendmail();

private:
    TTestPki m_pki;
    // One body file serves every row. It is written once in initTestCase and put in for "$body".
    QString m_bodyFile;
};

void TestCtlSendmail::initTestCase()
{
    const QString dir = NewCaseDir(QStringLiteral("pki"));
    // Fills m_pki. Later rows use its caCert for "$ca", and its UseTls/UseStartTls methods to
    // switch the server's encryption.
    const QString error = MakeTestPki(dir, OwnLoopbackAddress(), m_pki);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_bodyFile = dir + QStringLiteral("/body.txt");
    QFile body(m_bodyFile);
    QVERIFY(body.open(QIODevice::WriteOnly));
    // The bytes are raw UTF-8 with LF line ends, which is exactly what the last comparison in
    // sendmail() converts and expects.
    body.write(kBody);
}

void TestCtlSendmail::sendmail_data()
{
    QTest::addColumn<QString>("server");   // plain, tls (from the first byte), starttls
    QTest::addColumn<QStringList>("args"); // "$host", "$port", "$ca", "$body" filled in
    QTest::addColumn<QString>("password"); // null: VISTEMAR_SMTP_PASSWORD not set
    // Failures exit with 10 plus the printed result number (result 1 gives 11, result 8 gives 18,
    // result 10 gives 20). Success exits with 0, and rows rejected before sending exit with 2.
    QTest::addColumn<int>("exitCode");
    // Only a prefix of stdout is compared. An empty value instead means nothing on stdout and a
    // usage text on stderr.
    QTest::addColumn<QString>("printed");
    // How many messages the test server must have received once the process ends.
    QTest::addColumn<int>("messages");

    const QStringList base{QStringLiteral("sendmail"),
                           QStringLiteral("--server"),
                           QStringLiteral("$host"),
                           QStringLiteral("--port"),
                           QStringLiteral("$port"),
                           QStringLiteral("--user"),
                           QStringLiteral("admin"),
                           QStringLiteral("--from"),
                           QStringLiteral("salon@example.test"),
                           QStringLiteral("--from-name"),
                           QStringLiteral("Салон"),
                           QStringLiteral("--to"),
                           QStringLiteral("anna@example.test"),
                           QStringLiteral("--subject"),
                           kSubject,
                           QStringLiteral("--body-file"),
                           QStringLiteral("$body"),
                           QStringLiteral("--timeout"),
                           QStringLiteral("30")};
    // Returns base with the value after `option` replaced, or with the option and value appended
    // if base lacks it. For example, with("--from", QString()) keeps "--from" followed by an empty
    // argument, which is how the "passed on" rows reach the tool.
    auto with = [&](const QString& option, const QString& value) {
        QStringList args = base;
        const qsizetype at = args.indexOf(option);
        if (at < 0)
            args << option << value;
        else
            args[at + 1] = value;
        return args;
    };
    // Removes the option together with the value after it. It is called only with an option that
    // is in base.
    auto without = [&](const QString& option) {
        QStringList args = base;
        const qsizetype at = args.indexOf(option);
        args.remove(at, 2);
        return args;
    };

    const QString plain = QStringLiteral("plain"), tls = QStringLiteral("tls"),
                  starttls = QStringLiteral("starttls");
    QTest::newRow("delivered, password from the environment")
        << plain << base << kPassword << 0
        << QStringLiteral("result 0: the server accepted the message\n") << 1;
    QTest::newRow("delivered over TLS with the site's CA")
        << tls << with(QStringLiteral("--ca-file"), QStringLiteral("$ca")) << kPassword << 0
        << QStringLiteral("result 0: the server accepted the message\n") << 1;
    // Base carries no --ca-file, so the server's certificate is not accepted. The expected text
    // stops at "(" because only the named stage is fixed.
    QTest::newRow("TLS without the site's CA: the stage is named")
        << tls << base << kPassword << 11
        << QStringLiteral("result 1: opening the exchange failed (connection, greeting, EHLO/HELO "
                          "or TLS); failed at: certificate (")
        << 0;
    QStringList startTlsArgs = with(QStringLiteral("--ca-file"), QStringLiteral("$ca"));
    // The --tls option is appended after with() has already added --ca-file.
    startTlsArgs << QStringLiteral("--tls") << QStringLiteral("starttls");
    QTest::newRow("STARTTLS chosen")
        << starttls << startTlsArgs << kPassword << 0
        << QStringLiteral("result 0: the server accepted the message\n") << 1;
    // A plain server is set up without STARTTLS, so choosing it fails before any mail is sent.
    QTest::newRow("STARTTLS chosen, not offered")
        << plain << with(QStringLiteral("--tls"), QStringLiteral("starttls")) << kPassword << 20
        << QStringLiteral("result 10: the server does not offer STARTTLS\n") << 0;
    QTest::newRow("SSL/TLS chosen against a plain server: the stage is named")
        << plain << with(QStringLiteral("--tls"), QStringLiteral("ssl")) << kPassword << 11
        << QStringLiteral("result 1: opening the exchange failed (connection, greeting, EHLO/HELO "
                          "or TLS); failed at: TLS handshake (")
        << 0;
    // Rows with an empty printed column go to the usage branch: stdout must be empty and stderr
    // must hold the usage text.
    QTest::newRow("unknown encryption")
        << plain << with(QStringLiteral("--tls"), QStringLiteral("tls")) << kPassword << 2
        << QString() << 0;
    QTest::newRow("wrong password")
        << plain << base << QStringLiteral("wrong") << 12 << QStringLiteral("result 2: ") << 0;
    // A null string here means the variable is removed, not set to an empty value.
    QTest::newRow("no password in the environment")
        << plain << base << QString() << 12 << QStringLiteral("result 2: ") << 0;
    QTest::newRow("empty sender passed on")
        << plain << with(QStringLiteral("--from"), QString()) << kPassword << 15
        << QStringLiteral("result 5: sender address empty\n") << 0;
    QTest::newRow("empty recipient passed on")
        << plain << with(QStringLiteral("--to"), QString()) << kPassword << 16
        << QStringLiteral("result 6: recipient address empty\n") << 0;
    QTest::newRow("empty server passed on")
        << plain << with(QStringLiteral("--server"), QString()) << kPassword << 17
        << QStringLiteral("result 7: SMTP server empty\n") << 0;
    QTest::newRow("empty port passed on")
        << plain << with(QStringLiteral("--port"), QString()) << kPassword << 18
        << QStringLiteral("result 8: SMTP port empty\n") << 0;
    // The row's password is still checked against the output. The refusal must not echo the
    // argument, even in the usage text.
    QTest::newRow("password on the command line refused")
        << plain << with(QStringLiteral("--password"), kPassword) << kPassword << 2 << QString()
        << 0;
    QTest::newRow("password as a stray argument refused")
        << plain << base + QStringList{kPassword} << kPassword << 2 << QString() << 0;
    QTest::newRow("recipient missing")
        << plain << without(QStringLiteral("--to")) << kPassword << 2 << QString() << 0;
    QTest::newRow("body file missing")
        << plain << with(QStringLiteral("--body-file"), QStringLiteral("/nonexistent/body.txt"))
        << kPassword << 2 << QString() << 0;
    QTest::newRow("time-out not a positive number")
        << plain << with(QStringLiteral("--timeout"), QStringLiteral("0")) << kPassword << 2
        << QString() << 0;
}

void TestCtlSendmail::sendmail()
{
    QFETCH(QString, server);
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);
    QFETCH(int, messages);

    TSmtpServerSetup setup;
    // The server's credentials are fixed as "admin:" plus kPassword, matching --user admin in
    // base. A row with a different or missing password therefore fails at result 2.
    setup.auth = QStringLiteral("admin:") + kPassword;
    if (server == QLatin1String("tls"))
        m_pki.UseTls(setup);
    if (server == QLatin1String("starttls"))
        m_pki.UseStartTls(setup);
    TSmtpTestServer smtp(setup);
    QVERIFY2(smtp.Started(), qPrintable(smtp.ErrorText()));
    // Placeholders are replaced as substrings inside each argument, after the server has started,
    // so its actual host and port are used.
    args.replaceInStrings(QStringLiteral("$host"), smtp.Host());
    args.replaceInStrings(QStringLiteral("$port"), smtp.PortText());
    args.replaceInStrings(QStringLiteral("$ca"), m_pki.caCert);
    args.replaceInStrings(QStringLiteral("$body"), m_bodyFile);

    QProcess ctl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The inherited variable is removed first, so a value in the test runner's environment cannot
    // supply a password to rows that expect none.
    env.remove(QStringLiteral("VISTEMAR_SMTP_PASSWORD"));
    if (!password.isNull())
        env.insert(QStringLiteral("VISTEMAR_SMTP_PASSWORD"), password);
    ctl.setProcessEnvironment(env);
    ctl.start(BinDir() + QStringLiteral("/vistemarctl"), args);
    QVERIFY(ctl.waitForFinished(kProcessMs));
    const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
    const QString err = QString::fromUtf8(ctl.readAllStandardError());
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ctl.exitCode(), exitCode);
    if (printed.isEmpty()) {
        QVERIFY2(out.isEmpty(), qPrintable(out));
        QVERIFY(err.contains(QLatin1String("usage: vistemarctl sendmail")));
    } else {
        QVERIFY2(out.startsWith(printed), qPrintable(out));
    }
    // Empty secrets are skipped because contains() of an empty string is always true. Both
    // kPassword and the row's own value ("wrong") are checked.
    for (const QString& secret : {kPassword, password}) {
        if (!secret.isEmpty())
            QVERIFY(!out.contains(secret) && !err.contains(secret));
    }

    // The server is stopped only after the process has finished, so every message it accepted is
    // counted.
    const QList<QJsonObject> received = Messages(smtp.Stop());
    QCOMPARE(received.size(), messages);
    if (messages > 0) {
        QCOMPARE(received.first().value(QLatin1String("subject")).toString(), kSubject);
        QCOMPARE(received.first().value(QLatin1String("from_name")).toString(),
                 QStringLiteral("Салон"));
        // The raw message arrives base64 encoded.
        const QByteArray data = QByteArray::fromBase64(
            received.first().value(QLatin1String("data")).toString().toLatin1());
        // The body is everything after the first blank line. For example, "…10:00.\n.Салон\n" must
        // equal "…10:00.\r\n.Салон\r\n".
        QCOMPARE(data.mid(data.indexOf("\r\n\r\n") + 4), QByteArray(kBody).replace("\n", "\r\n"));
    }
}

VISTEMAR_TEST_MAIN(TestCtlSendmail, QCoreApplication)
#include "tst_ctl_sendmail.moc"
