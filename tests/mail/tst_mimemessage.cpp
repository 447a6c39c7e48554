// The message writer on its own: a rendered notification against its golden file, the
// shape of header lines for awkward texts, and the body's line ends.

#include "TestEnv.h"
#include "mail/MimeMessage.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>
#include <QTimeZone>

using namespace vistemar;

namespace {

// Every field, including the date and the Message-ID, is fixed, so Encode gives the same bytes on
// each run and can be compared with the golden file. The body's second line begins with a dot.
TMimeMessage Notification()
{
    TMimeMessage m;
    m.FromName = QStringLiteral("Салон «Вистемар»");
    m.FromAddress = QStringLiteral("salon@example.test");
    m.ToAddress = QStringLiteral("anna@example.test");
    m.Subject = QStringLiteral("Запись на 15.03.2026 10:00");
    m.Date = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7), QTimeZone(3 * 3600));
    m.MessageId = "0123456789abcdef@example.test";
    m.Body = QStringLiteral("Здравствуйте, Анна!\n.Ждём вас 15.03.2026 в 10:00.\n");
    return m;
}

// Keeps the header up to and including the CRLF that ends its last line, and drops the empty line
// after it.
QByteArray HeaderBlock(const QByteArray& message)
{
    return message.left(message.indexOf("\r\n\r\n") + 2);
}

} // namespace

class TestMimeMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rendersNotification();
    void headerLinesKeepTheirShape_data();
    void headerLinesKeepTheirShape();
    void bodyLinesEndInCrLf_data();
    void bodyLinesEndInCrLf();
    void dateAndMessageId_data();
    void dateAndMessageId();
};

void TestMimeMessage::rendersNotification()
{
    QFile golden(QFINDTESTDATA("golden/notification.eml"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(Notification().Encode(), golden.readAll());
}

void TestMimeMessage::headerLinesKeepTheirShape_data()
{
    QTest::addColumn<QString>("fromName");
    QTest::addColumn<QString>("subject");

    // Texts that would start new header fields if their line breaks were copied into the output.
    QTest::newRow("line breaks") << QStringLiteral("Salon\r\nBcc: x@y.test")
                                 << QStringLiteral("a\rb\nc\r\nTo: x@y.test\n");
    QTest::newRow("line breaks in Cyrillic")
        << QStringLiteral("Салон\nBcc: x@y.test") << QStringLiteral("Тема\r\nBcc: x@y.test");
    QTest::newRow("long Cyrillic") << QStringLiteral("Салон красоты ").repeated(8)
                                   << QStringLiteral("Напоминание о записи ").repeated(12);
    QTest::newRow("emoji everywhere")
        << QStringLiteral("🙂").repeated(40) << QStringLiteral("а🙂").repeated(50);
    QTest::newRow("long ASCII words")
        << QStringLiteral("Salon ").repeated(30) << QStringLiteral("reminder ").repeated(40);
    // 1100 characters without a space, more than the 998 a header line may hold.
    QTest::newRow("one ASCII word over the line limit")
        << QStringLiteral("S").repeated(1100) << QStringLiteral("x").repeated(1100);
    // fromUtf16 with an explicit length of 8 keeps the embedded NUL along with the escape
    // sequence.
    QTest::newRow("control characters")
        << QStringLiteral("Salon\x01\x7f") << QString::fromUtf16(u"a\0b\x1b[31m", 8);
}

// Every header line is a field of its own or a folded continuation; no line break in a
// text makes a new field, lines stay within the limits of RFC 5322 and RFC 2047, and
// each encoded word holds whole UTF-8 characters.
void TestMimeMessage::headerLinesKeepTheirShape()
{
    QFETCH(QString, fromName);
    QFETCH(QString, subject);

    TMimeMessage m = Notification();
    m.FromName = fromName;
    m.Subject = subject;
    const QByteArray header = HeaderBlock(m.Encode());
    QVERIFY(header.endsWith("\r\n"));
    // Once the CRLF pairs are removed, no bare CR or LF may remain anywhere in the header.
    QVERIFY(!header.chopped(2).replace("\r\n", "").contains('\r'));
    QVERIFY(!header.chopped(2).replace("\r\n", "").contains('\n'));

    QStringList fields;
    const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    // The header is split on LF, and each piece must end in the CR that is chopped off next.
    for (const QByteArray& line : header.chopped(2).split('\n')) {
        const QByteArray text = line.chopped(1); // the CR
        QVERIFY2(text.size() <= 998, text.constData());
        // A line that begins with a blank continues the previous field and must hold more than
        // blanks.
        if (text.startsWith(' ') || text.startsWith('\t')) {
            QVERIFY2(!text.trimmed().isEmpty(), "a folded line holds only blanks");
        } else {
            // Lines that are not continuations start a field; its name runs up to the first colon.
            fields.append(QString::fromLatin1(text.left(text.indexOf(':'))));
        }
        auto matches = word.globalMatch(QString::fromLatin1(text));
        // A line that holds an encoded word is limited to 76 characters, and each word to 75.
        if (matches.hasNext())
            QVERIFY2(text.size() <= 76, text.constData());
        while (matches.hasNext()) {
            const auto match = matches.next();
            QVERIFY(match.capturedLength(0) <= 75);
            // A new stateless decoder for each word makes a character split across two words show
            // up as an error.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = utf8(QByteArray::fromBase64(match.captured(1).toLatin1()));
            QVERIFY2(!utf8.hasError() && !decoded.contains(QChar::ReplacementCharacter),
                     qPrintable(match.captured(0)));
        }
    }
    // Exactly these fields, in this order; an injected Bcc or To would appear here as an extra
    // name.
    QCOMPARE(fields,
             QStringList(
                 {QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Subject"),
                  QStringLiteral("Date"), QStringLiteral("Message-ID"), QStringLiteral("X-mailer"),
                  QStringLiteral("MIME-Version"), QStringLiteral("Content-Type"),
                  QStringLiteral("Content-Transfer-Encoding"),
                  QStringLiteral("Content-Description"), QStringLiteral("Content-Disposition")}));
}

void TestMimeMessage::bodyLinesEndInCrLf_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("encoded");

    // An empty body encodes to nothing, not to a lone CRLF.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("one line without a break") << QStringLiteral("a") << QByteArray("a\r\n");
    // A final break does not add an empty line after the last one.
    QTest::newRow("final break ends the last line") << QStringLiteral("a\n") << QByteArray("a\r\n");
    QTest::newRow("empty line kept") << QStringLiteral("a\n\nb") << QByteArray("a\r\n\r\nb\r\n");
    // Each of CR, LF and CRLF counts as one break, but LF followed by CR counts as two, which
    // leaves an empty line.
    QTest::newRow("CR, LF and CRLF")
        << QStringLiteral("a\rb\nc\r\nd\n\re") << QByteArray("a\r\nb\r\nc\r\nd\r\n\r\ne\r\n");
    QTest::newRow("only a break") << QStringLiteral("\r\n") << QByteArray("\r\n");
    // Lines starting with a dot are left as they are; the message writer does no dot stuffing.
    QTest::newRow("dots are not stuffed here")
        << QStringLiteral(".\n..x") << QByteArray(".\r\n..x\r\n");
    QTest::newRow("UTF-8 unchanged")
        << QStringLiteral("Ёлка 🙂") << QStringLiteral("Ёлка 🙂\r\n").toUtf8();
}

void TestMimeMessage::bodyLinesEndInCrLf()
{
    QFETCH(QString, body);
    QFETCH(QByteArray, encoded);

    TMimeMessage m = Notification();
    m.Body = body;
    const QByteArray message = m.Encode();
    // The body starts after the empty line that closes the header.
    QCOMPARE(message.mid(message.indexOf("\r\n\r\n") + 4), encoded);
}

void TestMimeMessage::dateAndMessageId_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QByteArray>("dateText");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("idDomain");

    QTest::newRow("Moscow") << QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7), QTimeZone(3 * 3600))
                            << QByteArray("Sat, 14 Mar 2026 09:05:07 +0300")
                            << QStringLiteral("salon@mail.example.test")
                            << QStringLiteral("mail.example.test");
    QTest::newRow("west of UTC, half hours")
        << QDateTime(QDate(2025, 12, 1), QTime(23, 59, 0), QTimeZone(-(3 * 3600 + 1800)))
        << QByteArray("Mon, 01 Dec 2025 23:59:00 -0330") << QStringLiteral("a@b@c.test")
        << QStringLiteral("c.test");
    QTest::newRow("UTC, odd sender")
        << QDateTime(QDate(2026, 1, 2), QTime(0, 0), QTimeZone::utc())
        << QByteArray("Fri, 02 Jan 2026 00:00:00 +0000") << QStringLiteral("salon@[127.0.0.1]")
        << QStringLiteral("localhost");
}

void TestMimeMessage::dateAndMessageId()
{
    QFETCH(QDateTime, date);
    QFETCH(QByteArray, dateText);
    QFETCH(QString, sender);
    QFETCH(QString, idDomain);

    // The date uses a numeric offset: minus three and a half hours is written as -0330.
    QCOMPARE(MailDate(date), dateText);
    const QByteArray id = NewMessageId(sender);
    // Thirty-two lowercase hex digits, then @ and the domain, with nothing after it.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}@") +
                               QRegularExpression::escape(idDomain) + u'$')
                .match(QString::fromLatin1(id))
                .hasMatch());
    // Two calls with the same sender give different ids.
    QVERIFY(NewMessageId(sender) != id);
}

VISTEMAR_TEST_MAIN(TestMimeMessage, QCoreApplication)
#include "tst_mimemessage.moc"
