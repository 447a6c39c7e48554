// Sending one notification to a real SMTP server (aiosmtpd) on this test's own loopback
// address: what arrives, and which result each kind of server behaviour gives.

#include "SmtpTestServer.h"
#include "TestEnv.h"
#include "mail/NtfMail.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>
#include <QThread>
#include <memory>

using namespace vistemar;
using namespace vistemar::test;

namespace {

// Used as TimeoutMs by most rows, and doubled to 60000 ms as the bound on waiting for the sending
// thread, so a stuck exchange fails the row instead of hanging the run.
constexpr int kPatientMs = 30000; // bounds a hung exchange; never reached when all is well
// Only rows whose server mode starts with "silent" use this, so each of those rows ends after
// about 300 ms of waiting instead of 30 s.
constexpr int kShortMs = 300;     // for servers that never answer

// Sender and recipient of every row that does not supply its own. The server's envelope and its
// parsed From and To headers are compared against these exact strings.
const QString kFrom = QStringLiteral("salon@example.test");
// Also in the example.test domain, matching the suffix that deliversMessage expects at the end of
// the Message-ID.
const QString kTo = QStringLiteral("anna@example.test");

// Turns a JSON array from a server record into a string list. A missing key or a non-array value
// gives an empty list, so comparing with QStringList() also passes when the server left the key
// out. Non-string elements become empty strings.
QStringList Strings(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out.append(v.toString());
    return out;
}

} // namespace

// Each slot with a _data companion runs once per row added there. QtTest calls initTestCase before
// any of these, so m_pki is filled before data functions such as verifiesServerCertificate_data
// read its file names.
class TestNtfMail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void deliversMessage_data();
    void deliversMessage();
    void resultCodes_data();
    void resultCodes();
    void verifiesServerCertificate_data();
    void verifiesServerCertificate();
    void authenticatesWithOfferedMechanism_data();
    void authenticatesWithOfferedMechanism();
    void sendsFromThreadWithoutEventLoop_data();
    void sendsFromThreadWithoutEventLoop();
    void encryptionChoice_data();
    void encryptionChoice();
    void passwordNeverInClear_data();
    void passwordNeverInClear();
    void reportSaysWhatFailed_data();
    void reportSaysWhatFailed();
    void stopRequestEndsTheExchange();
    void proceedIsAskedBeforeTheEnvelope_data();
    void proceedIsAskedBeforeTheEnvelope();

private:
    // Test certificates and keys made once for the whole case: a CA, a server certificate, one for
    // another host and a self-signed one, plus helpers that switch a server setup to TLS or
    // STARTTLS.
    TTestPki m_pki;
};

// Builds the PKI in a fresh case directory for this test's own loopback address, so the server
// certificate matches the host the client connects to. A non-empty error fails initTestCase, and
// QtTest then runs no other slot.
void TestNtfMail::initTestCase()
{
    const QString error =
        MakeTestPki(NewCaseDir(QStringLiteral("pki")), OwnLoopbackAddress(), m_pki);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Each row pairs what is handed to SendNtfMail with what the server must have parsed out of the
// received message. An empty arrivedBody means nothing may follow the blank line after the
// headers.
void TestNtfMail::deliversMessage_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("arrivedFromName");
    QTest::addColumn<QString>("arrivedSubject");
    QTest::addColumn<QByteArray>("arrivedBody");

    const QString name = QStringLiteral("Салон «Вистемар»");
    const QString subject = QStringLiteral("Запись на 15.03.2026 10:00");
    // This body mixes LF, CRLF and a lone CR, and has lines that begin with a dot, including a
    // line holding only a dot, which SMTP would otherwise read as the end of DATA.
    const QString body = QStringLiteral("Здравствуйте, Анна!\n"
                                        ".Строка с точкой в начале\n"
                                        ".\n"
                                        "..две точки\r\n"
                                        "\r\n"
                                        "Ждём вас\rв 10:00.");
    // What must arrive: every line break, including the lone CR, becomes CRLF; the dot lines
    // arrive unchanged; and a final CRLF is appended because the input did not end with a break.
    const QByteArray wireBody = QStringLiteral("Здравствуйте, Анна!\r\n"
                                               ".Строка с точкой в начале\r\n"
                                               ".\r\n"
                                               "..две точки\r\n"
                                               "\r\n"
                                               "Ждём вас\r\nв 10:00.\r\n")
                                    .toUtf8();
    // The same Cyrillic content over plain SMTP and over TLS must arrive byte for byte identical.
    QTest::newRow("plain, Cyrillic")
        << false << name << subject << body << name << subject << wireBody;
    QTest::newRow("TLS, Cyrillic")
        << true << name << subject << body << name << subject << wireBody;
    // A double quote in the display name arrives as a single quote. The empty body gets no CRLF
    // added.
    QTest::newRow("double quotes in the sender name")
        << false << QStringLiteral("Салон \"Красота\"") << QStringLiteral("Test") << QString()
        << QStringLiteral("Салон 'Красота'") << QStringLiteral("Test") << QByteArray();
    // The comma must not split the display name into a second address. The body "a\n" arrives as
    // "a\r\n".
    QTest::newRow("ASCII sender name with a comma")
        << false << QStringLiteral("Beauty, Ltd.") << QStringLiteral("Plain subject")
        << QStringLiteral("a\n") << QStringLiteral("Beauty, Ltd.")
        << QStringLiteral("Plain subject") << QByteArray("a\r\n");
    // Each line break in the name and the subject, whether CRLF or a lone LF, arrives as one
    // space, so no Bcc or X-Evil header appears. The fixed header list checked in deliversMessage
    // confirms this, and rcpt_tos still holds only kTo.
    QTest::newRow("line breaks cannot add headers")
        << false << QStringLiteral("Salon\r\nBcc: victim@example.test")
        << QStringLiteral("Hello\nBcc: victim@example.test\r\nX-Evil: 1") << QStringLiteral("x")
        << QStringLiteral("Salon Bcc: victim@example.test")
        << QStringLiteral("Hello Bcc: victim@example.test X-Evil: 1") << QByteArray("x\r\n");
    // Four copies of a Cyrillic phrase with an emoji make a subject far longer than one header
    // line. It must be split and encoded so that every header line stays within the length limit
    // and the subject decodes back to exactly the same text.
    const QString longSubject =
        QStringLiteral("Напоминание: завтра в 10:00 вас ждёт мастер "
                       "Светлана Петровна 🙂 (маникюр, педикюр) ")
            .repeated(4);
    QTest::newRow("long Cyrillic subject with emoji")
        << false << QString() << longSubject << QString() << QString() << longSubject
        << QByteArray();
    // 60 short words followed by a 1200-character run with no blank, longer than the 998-character
    // line limit on its own, so the subject cannot be kept within the limit by folding at spaces
    // alone.
    const QString longAscii =
        QStringLiteral("word ").repeated(60) + QStringLiteral("x").repeated(1200);
    QTest::newRow("long ASCII subject")
        << false << QStringLiteral("Salon") << longAscii << QString() << QStringLiteral("Salon")
        << longAscii << QByteArray();
    // Plain ASCII that has the shape of an encoded word must arrive as this literal text, not
    // decoded by the receiver.
    QTest::newRow("ASCII text that looks encoded")
        << false << QStringLiteral("=?UTF-8?B?SGk=?=") << QStringLiteral("=?UTF-8?B?SGk=?= x")
        << QString() << QStringLiteral("=?UTF-8?B?SGk=?=") << QStringLiteral("=?UTF-8?B?SGk=?= x")
        << QByteArray();
}

// Sends one message without credentials, so no AUTH is expected. With TLS, the server uses the
// test certificate and CaFile names the test CA, so verification succeeds.
void TestNtfMail::deliversMessage()
{
    QFETCH(bool, tls);
    QFETCH(QString, fromName);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, arrivedFromName);
    QFETCH(QString, arrivedSubject);
    QFETCH(QByteArray, arrivedBody);

    TSmtpServerSetup setup;
    if (tls)
        m_pki.UseTls(setup);
    TSmtpTestServer server(setup);
    // A server that could not start is reported with its own error text instead of a misleading
    // send failure.
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TNtfMailOptions options;
    options.TimeoutMs = kPatientMs;
    options.CaFile = m_pki.caCert;
    // nmrSent is the only result that counts as delivered; every other value fails the row here,
    // before the server records are read.
    QCOMPARE(SendNtfMail(kFrom, kTo, QString(), QString(), server.Host(), server.PortText(),
                         fromName, subject, body, options),
             int(nmrSent));

    // Stop ends the server and returns everything it recorded, one JSON object per event, so it
    // must come before any check on records.
    const QList<QJsonObject> records = server.Stop();
    // The exact verbs in order: EHLO succeeds on the first try, so there is no HELO; no AUTH
    // without credentials; and QUIT follows DATA.
    QCOMPARE(Verbs(records),
             QStringList({QStringLiteral("EHLO"), QStringLiteral("MAIL"), QStringLiteral("RCPT"),
                          QStringLiteral("DATA"), QStringLiteral("QUIT")}));
    const QList<QJsonObject> messages = Messages(records);
    QCOMPARE(messages.size(), 1);
    const QJsonObject m = messages.first();
    QCOMPARE(m.value(QLatin1String("mail_from")).toString(), kFrom);
    QCOMPARE(Strings(m.value(QLatin1String("rcpt_tos"))), QStringList{kTo});
    // An empty defect list means the server's parser found nothing malformed in the headers or the
    // body.
    QCOMPARE(Strings(m.value(QLatin1String("defects"))), QStringList());
    // Exactly these eleven headers in this order, with names compared case-sensitively as
    // received, so the writer must emit them in this sequence and with this spelling.
    QCOMPARE(Strings(m.value(QLatin1String("header_names"))),
             QStringList(
                 {QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Subject"),
                  QStringLiteral("Date"), QStringLiteral("Message-ID"), QStringLiteral("X-mailer"),
                  QStringLiteral("MIME-Version"), QStringLiteral("Content-Type"),
                  QStringLiteral("Content-Transfer-Encoding"),
                  QStringLiteral("Content-Description"), QStringLiteral("Content-Disposition")}));
    QCOMPARE(m.value(QLatin1String("from_name")).toString(), arrivedFromName);
    QCOMPARE(m.value(QLatin1String("from_address")).toString(), kFrom);
    QCOMPARE(Strings(m.value(QLatin1String("to"))), QStringList{kTo});
    QCOMPARE(m.value(QLatin1String("subject")).toString(), arrivedSubject);
    QCOMPARE(m.value(QLatin1String("x_mailer")).toString(), QStringLiteral("Vistemar"));
    QCOMPARE(m.value(QLatin1String("content_type")).toString(), QStringLiteral("text/plain"));
    QCOMPARE(m.value(QLatin1String("charset")).toString(), QStringLiteral("utf-8"));
    // With 8bit, the body travels as raw UTF-8, which is why arrivedBody is compared as UTF-8
    // bytes and not decoded.
    QCOMPARE(m.value(QLatin1String("transfer_encoding")).toString(), QStringLiteral("8bit"));
    QCOMPARE(m.value(QLatin1String("description")).toString(), QStringLiteral("Message text"));
    QCOMPARE(m.value(QLatin1String("disposition")).toString(), QStringLiteral("inline"));
    QVERIFY(m.value(QLatin1String("date_ok")).toBool());
    QVERIFY(
        m.value(QLatin1String("message_id")).toString().endsWith(QLatin1String("@example.test>")));

    // The raw message as the server received it comes base64-encoded in the record; the first
    // empty line, CRLF CRLF, separates headers from body.
    const QByteArray data =
        QByteArray::fromBase64(m.value(QLatin1String("data")).toString().toLatin1());
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    // Greater than zero: a message with no header before the blank line fails here.
    QVERIFY(headerEnd > 0);
    QCOMPARE(data.mid(headerEnd + 4), arrivedBody);
    // Splitting on LF leaves each CR on its line, hence 998 + 1. The last header line has no CR,
    // because the cut stops before the separator.
    for (const QByteArray& line : data.left(headerEnd).split('\n'))
        QVERIFY2(line.size() <= 998 + 1, line.constData());
    // The SIZE parameter sent with MAIL must equal the byte count of what actually arrived; a
    // 812-byte message, for example, must have been announced as SIZE=812.
    QCOMPARE(Strings(m.value(QLatin1String("mail_options"))),
             QStringList{QStringLiteral("SIZE=%1").arg(data.size())});
}

// Rows for each result code. Rows built with offline give input the client must reject before
// connecting, and they expect zero connections; all other rows reach a server whose mode scripts
// its replies.
void TestNtfMail::resultCodes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("port"); // "server": the port the server listens on
    QTest::addColumn<bool>("serverOnFreePort");
    QTest::addColumn<int>("sizeLimit");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("host"); // "server": the server's address
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("verbs");
    // The number of TCP connections the server accepted: 0 proves the client never connected, and
    // 1 proves it did not retry.
    QTest::addColumn<int>("connections");

    const QString accept = QStringLiteral("accept");
    const QString atServer = QStringLiteral("server");
    const QString ehlo = QStringLiteral("EHLO"), helo = QStringLiteral("HELO"),
                  mail = QStringLiteral("MAIL"), rcpt = QStringLiteral("RCPT"),
                  data = QStringLiteral("DATA"), quit = QStringLiteral("QUIT");
    // Default row: the server's own host and port, its default port, no SIZE limit and the
    // standard addresses; connections is 1 unless the row says otherwise.
    auto row = [&](const char* name, const QString& mode, int result, const QStringList& verbs,
                   int connections = 1) -> QTestData& {
        return QTest::newRow(name) << mode << atServer << false << 0 << kFrom << kTo << atServer
                                   << result << verbs << connections;
    };

    row("accepted", accept, nmrSent, {ehlo, mail, rcpt, data, quit});
    // The fallback to HELO happens on the same connection, which is why one connection is
    // expected.
    row("EHLO refused, HELO accepted", QStringLiteral("refuse-ehlo"), nmrSent,
        {ehlo, helo, mail, rcpt, data, quit});
    // Neither QUIT nor any other command is recorded after a refused greeting.
    row("greeting refused", QStringLiteral("refuse-greeting"), nmrOpenFailed, {});
    // After HELO is also refused, the client sends no QUIT.
    row("EHLO and HELO refused", QStringLiteral("refuse-helo"), nmrOpenFailed, {ehlo, helo});
    row("server never answers", QStringLiteral("silent"), nmrOpenFailed, {});
    // After MAIL is refused, the client ends with QUIT and never sends RCPT.
    row("sender refused", QStringLiteral("refuse-mail"), nmrSenderRefused, {ehlo, mail, quit});
    row("recipient refused", QStringLiteral("refuse-rcpt"), nmrRecipientRefused,
        {ehlo, mail, rcpt, quit});
    row("DATA refused", QStringLiteral("refuse-data"), nmrDataRefused,
        {ehlo, mail, rcpt, data, quit});
    // The refusal comes only after the whole message has been sent, yet it maps to the same code
    // as a refused DATA command.
    row("message refused after its end", QStringLiteral("reject-message"), nmrDataRefused,
        {ehlo, mail, rcpt, data, quit});
    // The server announces a SIZE limit of 100 bytes, smaller than the message. The client still
    // sends MAIL with its SIZE parameter, and the refusal of that command maps to
    // nmrSenderRefused.
    QTest::newRow("message larger than the announced SIZE")
        << accept << atServer << false << 100 << kFrom << kTo << atServer << int(nmrSenderRefused)
        << QStringList{ehlo, mail, quit} << 1;
    // serverOnFreePort puts the server on a port other than 25, so the client speaks TLS from the
    // start. The silent server never completes the handshake, so no verb is recorded.
    QTest::newRow("TLS port, server never answers")
        << QStringLiteral("silent") << atServer << true << 0 << kFrom << kTo << atServer
        << int(nmrOpenFailed) << QStringList() << 1;
    // The plain greeting cannot complete a TLS handshake, and the client falls back to no plain
    // SMTP command.
    QTest::newRow("TLS port, server speaks plain SMTP")
        << accept << atServer << true << 0 << kFrom << kTo << atServer << int(nmrOpenFailed)
        << QStringList() << 1;
    // The server runs on its own port, so this row expects nothing to listen on port 26 of the
    // loopback address; with zero connections the failure is in the connect itself.
    QTest::newRow("nothing listens on the port")
        << accept << QStringLiteral("26") << false << 0 << kFrom << kTo << atServer
        << int(nmrOpenFailed) << QStringList() << 0;
    // A port that is not a number is not reported as nmrNoPort, which only an empty port gives,
    // and it fails without connecting.
    QTest::newRow("port is no number")
        << accept << QStringLiteral("smtp") << false << 0 << kFrom << kTo << atServer
        << int(nmrOpenFailed) << QStringList() << 0;
    // Surrounding blanks are trimmed, and this row reaching the server shows that the default
    // setup listens on port 25, which the client treats as plain SMTP.
    QTest::newRow("port 25 with blanks around it is plain")
        << accept << QStringLiteral(" 25\t") << false << 0 << kFrom << kTo << atServer
        << int(nmrSent) << QStringList{ehlo, mail, rcpt, data, quit} << 1;

    // Rows whose input is wrong or incomplete: no connection may be opened and no verb recorded.
    auto offline = [&](const char* name, const QString& from, const QString& to,
                       const QString& host, const QString& port, int result) {
        QTest::newRow(name) << accept << port << false << 0 << from << to << host << result
                            << QStringList() << 0;
    };
    offline("no sender", QString(), kTo, atServer, atServer, nmrNoSender);
    // Sender emptiness is checked before recipient emptiness.
    offline("no sender nor recipient", QString(), QString(), atServer, atServer, nmrNoSender);
    offline("no recipient", kFrom, QString(), atServer, atServer, nmrNoRecipient);
    offline("no server", kFrom, kTo, QString(), atServer, nmrNoServer);
    offline("no port", kFrom, kTo, atServer, QString(), nmrNoPort);
    // An empty port outranks an unusable sender, so the syntax of the sender is checked only after
    // the emptiness checks.
    offline("no port and an unusable sender", QStringLiteral("a b@c"), kTo, atServer, QString(),
            nmrNoPort);
    // A blank inside the address is refused locally as nmrSenderRefused, the same code a server
    // refusal at MAIL gives.
    offline("sender with a blank", QStringLiteral("salon @example.test"), kTo, atServer, atServer,
            nmrSenderRefused);
    // The CRLF would end the MAIL command and start a second one, so the address is refused before
    // connecting.
    offline("sender with a line break", QStringLiteral("a@b.test>\r\nRCPT TO:<x@y.test"), kTo,
            atServer, atServer, nmrSenderRefused);
    // The angle bracket would close the path early and pass the trailing text to the server as a
    // parameter.
    offline("recipient with an angle bracket", kFrom, QStringLiteral("x@y.test> NOTIFY=NEVER"),
            atServer, atServer, nmrRecipientRefused);
    offline("recipient with a control character", kFrom, QStringLiteral("x@y\x01.test"), atServer,
            atServer, nmrRecipientRefused);
    // A non-ASCII no-break space is refused like a control character.
    offline("recipient with a no-break space", kFrom, QStringLiteral("x@y\u00a0.test"), atServer,
            atServer, nmrRecipientRefused);
}

// The server is started even for offline rows, so that Stop can prove they made no connection.
void TestNtfMail::resultCodes()
{
    QFETCH(QString, mode);
    QFETCH(QString, port);
    QFETCH(bool, serverOnFreePort);
    QFETCH(int, sizeLimit);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, host);
    QFETCH(int, result);
    QFETCH(QStringList, verbs);
    QFETCH(int, connections);

    TSmtpServerSetup setup;
    setup.mode = mode;
    setup.sizeLimit = sizeLimit;
    if (serverOnFreePort)
        setup.port = 0;
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    // The "server" placeholders are replaced only now, since the port and host are known only once
    // the server is running.
    if (port == QLatin1String("server"))
        port = server.PortText();
    if (host == QLatin1String("server"))
        host = server.Host();

    TNtfMailOptions options;
    // Only mode "silent" gets the short wait, which includes the TLS-port row with a silent
    // server.
    options.TimeoutMs = mode == QLatin1String("silent") ? kShortMs : kPatientMs;
    options.CaFile = m_pki.caCert; // a failure that is no matter of trust is not retried
    QCOMPARE(SendNtfMail(from, to, QString(), QString(), host, port, QStringLiteral("Салон"),
                         QStringLiteral("Тема"), QStringLiteral("Текст"), options),
             result);
    const QList<QJsonObject> records = server.Stop();
    QCOMPARE(Verbs(records), verbs);
    // Together with the verbs, this shows that a failure not caused by certificate trust is not
    // retried on a second connection.
    QCOMPARE(Connections(records), connections);
}

// Every row runs the server on a non-25 port, so the client uses TLS from the start and
// certificate checks happen before any SMTP command.
void TestNtfMail::verifiesServerCertificate_data()
{
    QTest::addColumn<QString>("certFile");
    QTest::addColumn<QString>("keyFile");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("connections");

    QTest::newRow("signed by the given CA")
        << m_pki.serverCert << m_pki.serverKey << m_pki.caCert << int(nmrSent) << 1;
    // With no CaFile, only the system store is tried. It does not know the test CA, so the row
    // fails after a single connection.
    QTest::newRow("CA known to neither the system nor the settings")
        << m_pki.serverCert << m_pki.serverKey << QString() << int(nmrOpenFailed) << 1;
    // A certificate the given CA does not verify is tried once more against the system
    // store and the CA together.
    QTest::newRow("certificate of another host")
        << m_pki.otherHostCert << m_pki.otherHostKey << m_pki.caCert << int(nmrOpenFailed) << 2;
    // As with the other host's certificate, the retry against the system store together with the
    // CA also fails, so two connections are recorded.
    QTest::newRow("self-signed certificate")
        << m_pki.selfSignedCert << m_pki.selfSignedKey << m_pki.caCert << int(nmrOpenFailed) << 2;
    // A CA file that cannot be read fails the send before any connection is made.
    QTest::newRow("CA file that cannot be read")
        << m_pki.serverCert << m_pki.serverKey << TempDir() + QStringLiteral("/missing.crt")
        << int(nmrOpenFailed) << 0;
}

// Only certificate, key and CaFile vary. Port 0 makes the by-port rule choose TLS from the start.
void TestNtfMail::verifiesServerCertificate()
{
    QFETCH(QString, certFile);
    QFETCH(QString, keyFile);
    QFETCH(QString, caFile);
    QFETCH(int, result);
    QFETCH(int, connections);

    TSmtpServerSetup setup;
    setup.port = 0;
    setup.certFile = certFile;
    setup.keyFile = keyFile;
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TNtfMailOptions options;
    options.TimeoutMs = kPatientMs;
    options.CaFile = caFile;
    QCOMPARE(SendNtfMail(kFrom, kTo, QString(), QString(), server.Host(), server.PortText(),
                         QString(), QStringLiteral("Тема"), QStringLiteral("Текст"), options),
             result);
    const QList<QJsonObject> records = server.Stop();
    QCOMPARE(Connections(records), connections);
    // A failed handshake must leave no message and, below, no SMTP verb at all.
    QCOMPARE(Messages(records).size(), result == nmrSent ? 1 : 0);
    if (result != nmrSent)
        QCOMPARE(Verbs(records), QStringList());
}

// attempts lists "mechanism:success" entries in the order the server saw them; verbs lists the
// whole exchange.
void TestNtfMail::authenticatesWithOfferedMechanism_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("serverPassword");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("attempts");
    QTest::addColumn<QStringList>("verbs");

    // Offered in this order. The rows show the client prefers CRAM-MD5, then PLAIN, then LOGIN,
    // whatever order the server lists them in.
    const QString all = QStringLiteral("CRAM-MD5 PLAIN LOGIN");
    const QString user = QStringLiteral("salon");
    // Cyrillic letters, a space and both kinds of quote must reach every mechanism unaltered for
    // the server to accept it.
    const QString password = QStringLiteral("Пароль 1\"'");
    const QString ehlo = QStringLiteral("EHLO"), auth = QStringLiteral("AUTH"),
                  mail = QStringLiteral("MAIL"), rcpt = QStringLiteral("RCPT"),
                  data = QStringLiteral("DATA"), quit = QStringLiteral("QUIT");
    const QStringList sent{ehlo, auth, mail, rcpt, data, quit};

    QTest::newRow("CRAM-MD5 first") << all << password << user << password << int(nmrSent)
                                    << QStringList{QStringLiteral("CRAM-MD5:true")} << sent;
    QTest::newRow("PLAIN without CRAM-MD5")
        << QStringLiteral("LOGIN PLAIN") << password << user << password << int(nmrSent)
        << QStringList{QStringLiteral("PLAIN:true")} << sent;
    QTest::newRow("LOGIN alone") << QStringLiteral("LOGIN") << password << user << password
                                 << int(nmrSent) << QStringList{QStringLiteral("LOGIN:true")}
                                 << sent;
    // With an empty password on both sides, AUTH LOGIN is still sent and succeeds; an empty
    // password does not skip authentication.
    QTest::newRow("empty password sent as it is")
        << QStringLiteral("LOGIN") << QString() << user << QString() << int(nmrSent)
        << QStringList{QStringLiteral("LOGIN:true")} << sent;
    // Each offered mechanism is tried once in preference order. The client then goes on to MAIL
    // unauthenticated, and the server's refusal of MAIL gives nmrSenderRefused, not an
    // authentication code.
    QTest::newRow("wrong password: every mechanism, then MAIL refused")
        << all << password << user << QStringLiteral("wrong") << int(nmrSenderRefused)
        << QStringList{QStringLiteral("CRAM-MD5:false"), QStringLiteral("PLAIN:false"),
                       QStringLiteral("LOGIN:false")}
        << QStringList{ehlo, auth, auth, auth, mail, quit};
    // Without a user name no AUTH is sent at all, and the server, which requires one, refuses
    // MAIL.
    QTest::newRow("no credentials: no AUTH, MAIL refused")
        << all << password << QString() << QString() << int(nmrSenderRefused) << QStringList()
        << QStringList{ehlo, mail, quit};
}

// The server is plain and on this computer's loopback address; with default options AUTH still
// goes over plain text here, as the recorded attempts show.
void TestNtfMail::authenticatesWithOfferedMechanism()
{
    QFETCH(QString, offered);
    QFETCH(QString, serverPassword);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, result);
    QFETCH(QStringList, attempts);
    QFETCH(QStringList, verbs);

    TSmtpServerSetup setup;
    // The server's account is "salon" with the row's password; the client's user and password come
    // from the row, so a mismatch is possible.
    setup.auth = QStringLiteral("salon:") + serverPassword;
    setup.mechanisms = offered;
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TNtfMailOptions options;
    options.TimeoutMs = kPatientMs;
    QCOMPARE(SendNtfMail(kFrom, kTo, user, password, server.Host(), server.PortText(), QString(),
                         QStringLiteral("Тема"), QStringLiteral("Текст"), options),
             result);
    const QList<QJsonObject> records = server.Stop();
    // Checked before the verbs so that a wrong mechanism choice is reported as such.
    QCOMPARE(AuthAttempts(records), attempts);
    QCOMPARE(Verbs(records), verbs);
}

void TestNtfMail::sendsFromThreadWithoutEventLoop_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("TLS") << true;
}

// The queue sends from a thread of its own that runs no event loop, while the main
// thread waits for it.
void TestNtfMail::sendsFromThreadWithoutEventLoop()
{
    QFETCH(bool, tls);

    TSmtpServerSetup setup;
    if (tls)
        m_pki.UseTls(setup);
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TNtfMailOptions options;
    options.TimeoutMs = kPatientMs;
    options.CaFile = m_pki.caCert;
    // -1 is no result code, so a thread that never assigned it fails the comparison.
    int result = -1;
    // The lambda runs on a thread created with QThread::create, which calls it directly and never
    // starts an event loop, so SendNtfMail must finish without one. server, options and result are
    // captured by reference and stay alive because the main thread waits below.
    std::unique_ptr<QThread> thread(QThread::create([&]() {
        result = SendNtfMail(kFrom, kTo, QString(), QString(), server.Host(), server.PortText(),
                             QStringLiteral("Салон"), QStringLiteral("Тема"),
                             QStringLiteral("Текст"), options);
    }));
    thread->start();
    // 2 × 30000 ms allows for two full time-outs. A timed-out wait fails here before result is
    // read.
    QVERIFY(thread->wait(QDeadlineTimer(2 * kPatientMs)));
    QCOMPARE(result, int(nmrSent));
    // The server is stopped on the main thread only after the sending thread has finished.
    QCOMPARE(Messages(server.Stop()).size(), 1);
}

// "Шифрование:" against servers of each kind: STARTTLS upgrades and verifies before anything
// else and never goes on in plain text; a choice overrides what the port would say.
void TestNtfMail::encryptionChoice_data()
{
    // Server kinds: "plain" has no TLS; "implicit" speaks TLS from the start; "starttls" upgrades
    // on request; "starttls-other-host" presents a certificate issued for another host.
    QTest::addColumn<QString>("server"); // plain, implicit, starttls, starttls-other-host
    QTest::addColumn<int>("tls");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("stage");
    QTest::addColumn<QStringList>("verbs");
    QTest::addColumn<int>("connections");

    const QString ehlo = QStringLiteral("EHLO"), starttls = QStringLiteral("STARTTLS"),
                  mail = QStringLiteral("MAIL"), rcpt = QStringLiteral("RCPT"),
                  data = QStringLiteral("DATA"), quit = QStringLiteral("QUIT");
    // stage is the step the report names for a failure, or TNtfMailStage::None when the message
    // was sent.
    const auto row = [](const char* name, const char* server, TSmtpTls tls, int result,
                        TNtfMailStage stage, const QStringList& verbs, int connections) {
        QTest::newRow(name) << QString::fromLatin1(server) << int(tls) << result << int(stage)
                            << verbs << connections;
    };
    // EHLO is sent again after the upgrade, because the server's capabilities must be read anew
    // inside TLS.
    row("STARTTLS offered", "starttls", TSmtpTls::StartTls, nmrSent, TNtfMailStage::None,
        {ehlo, starttls, ehlo, mail, rcpt, data, quit}, 1);
    // When STARTTLS is missing from the EHLO reply, the client quits at once, with stage StartTls,
    // instead of going on unencrypted.
    row("STARTTLS not offered: no plain text", "plain", TSmtpTls::StartTls, nmrNoStartTls,
        TNtfMailStage::StartTls, {ehlo, quit}, 1);
    // The site's own CA alone first, then with the system's store: two connections.
    row("STARTTLS with another host's certificate", "starttls-other-host", TSmtpTls::StartTls,
        nmrOpenFailed, TNtfMailStage::Certificate, {ehlo, starttls, ehlo, starttls}, 2);
    // SSL/TLS chosen explicitly overrides the by-port rule on a non-465 port.
    row("SSL/TLS chosen for a port other than 465", "implicit", TSmtpTls::Ssl, nmrSent,
        TNtfMailStage::None, {ehlo, mail, rcpt, data, quit}, 1);
    // None chosen explicitly keeps plain SMTP on a non-25 port where the by-port rule would choose
    // TLS.
    row("none chosen for a port other than 25", "plain", TSmtpTls::None, nmrSent,
        TNtfMailStage::None, {ehlo, mail, rcpt, data, quit}, 1);
    // Speaking TLS first to a server that greets in plain text fails in the handshake, before any
    // verb.
    row("SSL/TLS against a STARTTLS server", "starttls", TSmtpTls::Ssl, nmrOpenFailed,
        TNtfMailStage::TlsHandshake, {}, 1);
    // The server listens on a non-25 port, so ByPort chooses SSL/TLS, and against the plain server
    // the handshake fails.
    row("by port: any port but 25 is SSL/TLS", "plain", TSmtpTls::ByPort, nmrOpenFailed,
        TNtfMailStage::TlsHandshake, {}, 1);
}

// The server string selects the setup: anything but "plain" gets the test certificate, a
// "starttls" prefix makes the server wait for STARTTLS, and the "other-host" suffix swaps in the
// other host's certificate and key.
void TestNtfMail::encryptionChoice()
{
    QFETCH(QString, server);
    QFETCH(int, tls);
    QFETCH(int, result);
    QFETCH(int, stage);
    QFETCH(QStringList, verbs);
    QFETCH(int, connections);

    TSmtpServerSetup setup;
    setup.port = 0; // never 25: the choice alone decides
    if (server != QLatin1String("plain"))
        m_pki.UseTls(setup);
    if (server.startsWith(QLatin1String("starttls")))
        setup.startTls = true;
    if (server.endsWith(QLatin1String("other-host"))) {
        setup.certFile = m_pki.otherHostCert;
        setup.keyFile = m_pki.otherHostKey;
    }
    TSmtpTestServer smtp(setup);
    QVERIFY2(smtp.Started(), qPrintable(smtp.ErrorText()));
    TNtfMailOptions options;
    options.TimeoutMs = kPatientMs;
    options.CaFile = m_pki.caCert;
    // The row stores the choice as an int, since QTest columns hold plain types; it is cast back
    // to the enum here.
    options.Tls = TSmtpTls(tls);
    TNtfMailReport report;
    QCOMPARE(SendNtfMail(kFrom, kTo, QString(), QString(), smtp.Host(), smtp.PortText(), QString(),
                         QStringLiteral("Тема"), QStringLiteral("Текст"), options, &report),
             result);
    // report is filled on success too, when it holds TNtfMailStage::None.
    QCOMPARE(int(report.Stage), stage);
    const QList<QJsonObject> records = smtp.Stop();
    QCOMPARE(Verbs(records), verbs);
    QCOMPARE(Connections(records), connections);
    QCOMPARE(Messages(records).size(), result == nmrSent ? 1 : 0);
}

// A password goes into AUTH only over TLS, or to a relay on this computer (which the test
// server is: the option turns that exception off to show the refusal).
void TestNtfMail::passwordNeverInClear_data()
{
    // startTls makes the server offer STARTTLS and the client require it; loopbackTrusted sets
    // PlainLoginToLoopback.
    QTest::addColumn<bool>("startTls");
    QTest::addColumn<bool>("loopbackTrusted");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("verbs");
    QTest::addColumn<QStringList>("attempts");
    const QString ehlo = QStringLiteral("EHLO"), auth = QStringLiteral("AUTH"),
                  mail = QStringLiteral("MAIL"), rcpt = QStringLiteral("RCPT"),
                  data = QStringLiteral("DATA"), quit = QStringLiteral("QUIT");
    // With the exception off and no TLS, the client quits right after EHLO, with no AUTH attempt,
    // and returns nmrAuthInClear.
    QTest::newRow("plain to another computer: refused before AUTH")
        << false << false << int(nmrAuthInClear) << QStringList{ehlo, quit} << QStringList();
    QTest::newRow("plain to this computer's relay")
        << false << true << int(nmrSent) << QStringList{ehlo, auth, mail, rcpt, data, quit}
        << QStringList{QStringLiteral("PLAIN:true")};
    // The password is sent only after the upgrade and the second EHLO.
    QTest::newRow("after STARTTLS")
        << true << false << int(nmrSent)
        << QStringList{ehlo, QStringLiteral("STARTTLS"), ehlo, auth, mail, rcpt, data, quit}
        << QStringList{QStringLiteral("PLAIN:true")};
}

void TestNtfMail::passwordNeverInClear()
{
    QFETCH(bool, startTls);
    QFETCH(bool, loopbackTrusted);
    QFETCH(int, result);
    QFETCH(QStringList, verbs);
    QFETCH(QStringList, attempts);

    // The server accepts only PLAIN, which carries the password without hashing.
    TSmtpServerSetup setup;
    setup.auth = QStringLiteral("salon:Пароль");
    setup.mechanisms = QStringLiteral("PLAIN");
    if (startTls)
        m_pki.UseStartTls(setup);
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TNtfMailOptions options;
    options.TimeoutMs = kPatientMs;
    options.CaFile = m_pki.caCert;
    // None keeps the plain rows on plain SMTP although the server is on port 25 by default.
    options.Tls = startTls ? TSmtpTls::StartTls : TSmtpTls::None;
    options.PlainLoginToLoopback = loopbackTrusted;
    QCOMPARE(SendNtfMail(kFrom, kTo, QStringLiteral("salon"), QStringLiteral("Пароль"),
                         server.Host(), server.PortText(), QString(), QStringLiteral("Тема"),
                         QStringLiteral("Текст"), options),
             result);
    const QList<QJsonObject> records = server.Stop();
    QCOMPARE(Verbs(records), verbs);
    QCOMPARE(AuthAttempts(records), attempts);
}

// Which failures are the way to the server's (the row waits for the next run) and which the
// message's own; and a message handed over whole without an answer.
void TestNtfMail::reportSaysWhatFailed_data()
{
    QTest::addColumn<QString>("mode"); // "none": nothing listens
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("replyCode");
    QTest::addColumn<bool>("temporary");
    QTest::addColumn<bool>("dataSent");
    const auto row = [](const char* name, const char* mode, int result, TNtfMailStage stage,
                        int replyCode, bool temporary, bool dataSent) {
        QTest::newRow(name) << QString::fromLatin1(mode) << result << int(stage) << replyCode
                            << temporary << dataSent;
    };
    // mode "none" starts an accepting server but points the client at port 26, expecting nothing
    // to listen there.
    row("nothing listens", "none", nmrOpenFailed, TNtfMailStage::Connection, 0, true, false);
    // In these rows every failure before the envelope is temporary even with a 5xx code such as
    // 554 or 502, because it concerns the way to the server and not the message.
    row("greeting refused", "refuse-greeting", nmrOpenFailed, TNtfMailStage::Greeting, 554, true,
        false);
    row("no greeting", "silent", nmrOpenFailed, TNtfMailStage::Greeting, 0, true, false);
    row("EHLO and HELO refused", "refuse-helo", nmrOpenFailed, TNtfMailStage::Hello, 502, true,
        false);
    // At RCPT the reply code decides: 451 is temporary and 550, below, is not.
    row("recipient deferred", "defer-rcpt", nmrRecipientRefused, TNtfMailStage::RcptTo, 451, true,
        false);
    row("recipient refused", "refuse-rcpt", nmrRecipientRefused, TNtfMailStage::RcptTo, 550, false,
        false);
    row("message refused", "reject-message", nmrDataRefused, TNtfMailStage::Data, 554, false,
        false);
    // The whole message left but no reply came. DataSent tells the caller the server may have
    // taken it, and the code stays 0 while the failure counts as temporary.
    row("message taken, never answered", "silent-after-data", nmrDataRefused, TNtfMailStage::Data,
        0, true, true);
}

void TestNtfMail::reportSaysWhatFailed()
{
    QFETCH(QString, mode);
    QFETCH(int, result);
    QFETCH(int, stage);
    QFETCH(int, replyCode);
    QFETCH(bool, temporary);
    QFETCH(bool, dataSent);

    TSmtpServerSetup setup;
    // "none" is not a server mode; it starts an ordinary accepting server while the client is sent
    // elsewhere.
    setup.mode = mode == QLatin1String("none") ? QStringLiteral("accept") : mode;
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    const QString port = mode == QLatin1String("none") ? QStringLiteral("26") : server.PortText();
    TNtfMailOptions options;
    // Covers both "silent" and "silent-after-data", each of which waits for a reply that never
    // comes.
    options.TimeoutMs = mode.startsWith(QLatin1String("silent")) ? kShortMs : kPatientMs;
    TNtfMailReport report;
    QCOMPARE(SendNtfMail(kFrom, kTo, QString(), QString(), server.Host(), port, QString(),
                         QStringLiteral("Тема"), QStringLiteral("Текст"), options, &report),
             result);
    QCOMPARE(int(report.Stage), stage);
    QCOMPARE(report.ReplyCode, replyCode);
    QCOMPARE(report.Temporary, temporary);
    QCOMPARE(report.DataSent, dataSent);
    // Every row here is a failure, and each must carry some detail text.
    QVERIFY(!report.Detail.isEmpty());
    // The combined text must begin with the plain result text followed by "; failed at: ", so
    // callers can rely on that prefix.
    const QString text = NtfMailReportText(result, report);
    QVERIFY2(text.startsWith(NtfMailResultText(result) + QStringLiteral("; failed at: ")),
             qPrintable(text));
}

// A stop request ends an exchange that a silent server holds within the grace, instead of
// the minute of the time-out; the report says it was stopped.
void TestNtfMail::stopRequestEndsTheExchange()
{
    // The silent server accepts the connection but never greets, so without a stop request the
    // client would wait out its full time-out.
    TSmtpServerSetup setup;
    setup.mode = QStringLiteral("silent");
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TNtfMailOptions options; // the full minute per step
    options.StopGraceMs = 500;
    QElapsedTimer clock;
    clock.start();
    // The callback starts returning true once 300 ms have passed. With a 500 ms grace the exchange
    // should end at about 800 ms, and the 5000 ms bound below leaves ample slack while staying far
    // below the default minute.
    options.Stopping = [&clock] { return clock.elapsed() > 300; };
    TNtfMailReport report;
    QCOMPARE(SendNtfMail(kFrom, kTo, QString(), QString(), server.Host(), server.PortText(),
                         QString(), QStringLiteral("Тема"), QStringLiteral("Текст"), options,
                         &report),
             int(nmrOpenFailed));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // Stopped says the stop request ended the exchange, and Temporary marks it for a later
    // attempt.
    QVERIFY(report.Stopped);
    QVERIFY(report.Temporary);
}

void TestNtfMail::proceedIsAskedBeforeTheEnvelope_data()
{
    // mode is the server's script, and proceed is what the Proceed callback returns.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("proceed"); // what the caller answers
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("asked"); // how often the caller was asked
    QTest::newRow("the caller lets it go") << QStringLiteral("accept") << true << int(nmrSent) << 1;
    QTest::newRow("the caller withdraws it")
        << QStringLiteral("accept") << false << int(nmrWithdrawn) << 1;
    // The greeting is refused, so the session never gets ready and the callback is never called.
    QTest::newRow("the session never got ready")
        << QStringLiteral("refuse-greeting") << true << int(nmrOpenFailed) << 0;
}

// The caller decides once the session is ready: a message withdrawn then leaves nothing at
// the server but the session's own commands, ended with QUIT; a session that never got
// ready does not ask.
void TestNtfMail::proceedIsAskedBeforeTheEnvelope()
{
    QFETCH(QString, mode);
    QFETCH(bool, proceed);
    QFETCH(int, result);
    QFETCH(int, asked);

    TSmtpServerSetup setup;
    setup.mode = mode;
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TNtfMailOptions options;
    options.TimeoutMs = kPatientMs;
    int askedNow = 0;
    // Counts the calls and always gives the row's fixed answer, so the test can verify the client
    // asks exactly once.
    options.Proceed = [&askedNow, proceed] {
        ++askedNow;
        return proceed;
    };
    TNtfMailReport report;
    QCOMPARE(SendNtfMail(kFrom, kTo, QString(), QString(), server.Host(), server.PortText(),
                         QString(), QStringLiteral("Тема"), QStringLiteral("Текст"), options,
                         &report),
             result);
    QCOMPARE(askedNow, asked);
    const QList<QJsonObject> records = server.Stop();
    const QStringList verbs = Verbs(records);
    // Only a sent row may leave a message at the server.
    QCOMPARE(Messages(records).size(), result == nmrSent ? 1 : 0);
    if (result == nmrWithdrawn) {
        // A withdrawn message sends no envelope at all: no MAIL, the session still ends with QUIT,
        // and the report names no failed stage, with nothing to retry and no data sent.
        QVERIFY2(!verbs.contains(QStringLiteral("MAIL")), qPrintable(verbs.join(u' ')));
        QCOMPARE(verbs.last(), QStringLiteral("QUIT"));
        QCOMPARE(int(report.Stage), int(TNtfMailStage::None));
        QVERIFY(!report.Temporary);
        QVERIFY(!report.DataSent);
    }
}

VISTEMAR_TEST_MAIN(TestNtfMail, QCoreApplication)
#include "tst_ntfmail.moc"
