#include "MimeMessage.h"

#include "MailAddress.h"

#include <QLocale>
#include <QRandomGenerator>
#include <algorithm>

namespace vistemar {

namespace {

// RFC 2047: an encoded word is at most 75 characters, a line holding encoded words at
// most 76. Other header lines should stay within 78 and must stay within 998.
constexpr int kEncodedWordMax = 75;
constexpr int kEncodedLineMax = 76;
constexpr int kSoftLineMax = 78;
constexpr int kHardLineMax = 998;

const QByteArray kCrLf = QByteArrayLiteral("\r\n");
const QByteArray kWordPrefix = QByteArrayLiteral("=?UTF-8?B?");
const QByteArray kWordSuffix = QByteArrayLiteral("?=");

// A header text on one line: each line break (CRLF, CR or LF) becomes one blank, so the
// text can never end its header field and start another.
QString OneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            out += u' ';
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Texts outside printable ASCII (tab allowed) go out as encoded words; so does a text
// that itself looks like one, which a reader would otherwise decode.
bool NeedsEncoding(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u > 0x7e)
            return true;
    }
    return text.contains(QLatin1String("=?"));
}

int LongestLine(const QByteArray& text)
{
    int longest = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(kCrLf, start);
        if (end < 0)
            end = text.size();
        longest = std::max(longest, int(end - start));
        start = end + 2;
    }
    return longest;
}

// The text as base64 encoded words, each holding whole characters so that every word
// decodes on its own. The first word follows `used` characters already on its line,
// each further word starts a folded line.
QByteArray EncodedWords(const QString& text, int used)
{
    // UTF-8 bytes that fit in one word placed `column` characters into its line
    auto room = [](int column) {
        const int width = std::min(kEncodedWordMax, kEncodedLineMax - column);
        const int payload = width - int(kWordPrefix.size() + kWordSuffix.size());
        return payload / 4 * 3;
    };
    QByteArray out;
    int limit = room(used);
    if (limit < 4) { // not even one character fits behind the field name
        out += kCrLf + ' ';
        limit = room(1);
    }
    QByteArray chunk;
    bool lineHasWord = false;
    auto flush = [&]() {
        if (lineHasWord)
            out += kCrLf + ' ';
        out += kWordPrefix + chunk.toBase64() + kWordSuffix;
        chunk.clear();
        lineHasWord = true;
        limit = room(1);
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ? 2
                : 1;
        const QByteArray bytes = text.mid(i, len).toUtf8();
        if (!chunk.isEmpty() && chunk.size() + bytes.size() > limit)
            flush();
        chunk += bytes;
        i += len;
    }
    if (!chunk.isEmpty() || !lineHasWord)
        flush();
    return out;
}

// ASCII text folded before blanks so that lines stay within 78 characters where the
// words allow it; `used` characters are already on the first line.
QByteArray FoldedAscii(const QByteArray& text, int used)
{
    QByteArray out;
    int lineLen = used;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype j = i;
        while (j < text.size() && (text.at(j) == ' ' || text.at(j) == '\t'))
            ++j;
        const bool hasWord = j < text.size();
        while (j < text.size() && text.at(j) != ' ' && text.at(j) != '\t')
            ++j;
        const QByteArray segment = text.mid(i, j - i);
        const bool startsWithBlank = segment.at(0) == ' ' || segment.at(0) == '\t';
        if (hasWord && startsWithBlank && lineLen + segment.size() > kSoftLineMax &&
            lineLen > used) {
            out += kCrLf;
            lineLen = 0;
        }
        out += segment;
        lineLen += int(segment.size());
        i = j;
    }
    return out;
}

// An unstructured header field (Subject, X-mailer) with its value.
QByteArray UnstructuredField(const char* name, const QString& value)
{
    const QByteArray head = QByteArray(name) + ": ";
    const QString text = OneLine(value);
    if (!NeedsEncoding(text)) {
        const QByteArray line = head + FoldedAscii(text.toLatin1(), int(head.size()));
        if (LongestLine(line) <= kHardLineMax)
            return line + kCrLf;
    }
    return head + EncodedWords(text, int(head.size())) + kCrLf;
}

bool IsAddressSpecial(QChar c)
{
    return QStringView(u"()<>[]:;@\\,.").contains(c);
}

// "From: name <address>": the name as atoms, as a quoted string when it holds
// characters that would break the address list apart, or as encoded words.
QByteArray FromField(const QString& name, const QString& address)
{
    const QByteArray head = QByteArrayLiteral("From: ");
    const QByteArray mailbox = '<' + address.toUtf8() + '>';
    QString text = OneLine(name);
    text.replace(u'"', u'\'');
    if (text.isEmpty())
        return head + ' ' + mailbox + kCrLf;

    QByteArray phrase;
    if (!NeedsEncoding(text)) {
        QByteArray ascii = text.toLatin1();
        if (std::any_of(text.cbegin(), text.cend(), IsAddressSpecial)) {
            ascii.replace('\\', QByteArrayLiteral("\\\\"));
            ascii = '"' + ascii + '"';
        }
        if (head.size() + ascii.size() + 1 + mailbox.size() <= kHardLineMax)
            phrase = ascii;
    }
    const bool encoded = phrase.isEmpty();
    if (encoded)
        phrase = EncodedWords(text, int(head.size()));
    const qsizetype lastLine = phrase.lastIndexOf(kCrLf);
    const qsizetype tail =
        lastLine < 0 ? head.size() + phrase.size() : phrase.size() - (lastLine + 2);
    const bool fold = tail + 1 + mailbox.size() > (encoded ? kEncodedLineMax : kSoftLineMax);
    return head + phrase + (fold ? kCrLf : QByteArray()) + ' ' + mailbox + kCrLf;
}

// The body as lines ending in CRLF. A final line break ends the last line; it does not
// add an empty one.
QByteArray BodyLines(const QString& body)
{
    const QByteArray utf8 = body.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 32 + 2);
    qsizetype i = 0;
    while (i < utf8.size()) {
        qsizetype j = i;
        while (j < utf8.size() && utf8.at(j) != '\r' && utf8.at(j) != '\n')
            ++j;
        out += QByteArrayView(utf8).sliced(i, j - i);
        out += kCrLf;
        if (j < utf8.size() && utf8.at(j) == '\r' && j + 1 < utf8.size() && utf8.at(j + 1) == '\n')
            ++j;
        i = j + 1;
    }
    return out;
}

} // namespace

QByteArray TMimeMessage::Encode() const
{
    QByteArray out;
    out += FromField(FromName, FromAddress);
    out += "To: <" + ToAddress.toUtf8() + '>' + kCrLf;
    out += UnstructuredField("Subject", Subject);
    if (Date.isValid())
        out += "Date: " + MailDate(Date) + kCrLf;
    if (!MessageId.isEmpty())
        out += "Message-ID: <" + MessageId + '>' + kCrLf;
    out += UnstructuredField("X-mailer", XMailer);
    out += "MIME-Version: 1.0" + kCrLf;
    out += "Content-Type: text/plain; charset=UTF-8" + kCrLf;
    out += "Content-Transfer-Encoding: 8bit" + kCrLf;
    out += "Content-Description: Message text" + kCrLf;
    out += "Content-Disposition: inline" + kCrLf;
    out += kCrLf;
    out += BodyLines(Body);
    return out;
}

QByteArray NewMessageId(const QString& senderAddress)
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray left =
        QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex();
    const qsizetype at = senderAddress.lastIndexOf(u'@');
    const QString domain = at >= 0 ? senderAddress.mid(at + 1) : QString();
    return left + '@' +
           (IsPlainHostName(domain) ? domain.toLatin1() : QByteArrayLiteral("localhost"));
}

QByteArray MailDate(const QDateTime& moment)
{
    const QString text = QLocale::c().toString(moment, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss"));
    const int offset = moment.offsetFromUtc() / 60;
    const int magnitude = offset < 0 ? -offset : offset;
    return text.toLatin1() + (offset < 0 ? " -" : " +") +
           QByteArray::number(magnitude / 60).rightJustified(2, '0') +
           QByteArray::number(magnitude % 60).rightJustified(2, '0');
}

} // namespace vistemar
