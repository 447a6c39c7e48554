#include "SmtpClient.h"

#include "MailAddress.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QSysInfo>
#include <algorithm>

namespace vistemar {

namespace {

// A reply larger than this is not an SMTP reply; the dialogue is given up.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;

// The system store is read once per process; the list is shared read-only afterwards.
const QList<QSslCertificate>& SystemCaCertificates()
{
    static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    return certificates;
}

bool IsReplyLine(const QByteArray& line)
{
    if (line.size() < 3 ||
        !std::all_of(line.cbegin(), line.cbegin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return line.size() == 3 || line.at(3) == ' ' || line.at(3) == '-';
}

bool IsPositive(int code)
{
    return code >= 200 && code < 300;
}

} // namespace

TSmtpClient::TSmtpClient() = default;

TSmtpClient::~TSmtpClient()
{
    if (m_socket)
        m_socket->abort();
}

bool TSmtpClient::Login()
{
    if (!Connect())
        return false;
    if (ReadReply().code != 220)
        return false;
    if (!Ehlo())
        return false;
    Authenticate();
    return true;
}

bool TSmtpClient::MailFrom(const QByteArray& address, qint64 size)
{
    QByteArray line = "MAIL FROM:<" + address + '>';
    const bool announcesSize =
        std::any_of(m_extensions.cbegin(), m_extensions.cend(),
                    [](const QByteArray& e) { return e == "SIZE" || e.startsWith("SIZE "); });
    if (announcesSize && size >= 0)
        line += " SIZE=" + QByteArray::number(size);
    return IsPositive(Command(line).code);
}

bool TSmtpClient::MailTo(const QByteArray& address)
{
    return IsPositive(Command("RCPT TO:<" + address + '>').code);
}

bool TSmtpClient::MailData(const QByteArray& message)
{
    const TReply go = Command(QByteArrayLiteral("DATA"));
    if (go.code < 300 || go.code >= 400)
        return false;
    QByteArray wire;
    wire.reserve(message.size() + message.size() / 64 + 8);
    bool lineStart = true;
    for (const char c : message) {
        if (lineStart && c == '.')
            wire += '.';
        wire += c;
        lineStart = c == '\n';
    }
    if (!wire.endsWith("\r\n"))
        wire += "\r\n";
    wire += ".\r\n";
    if (!Write(wire))
        return false;
    return IsPositive(ReadReply().code);
}

void TSmtpClient::Logout()
{
    if (!m_socket)
        return;
    if (!m_broken && m_socket->state() == QAbstractSocket::ConnectedState)
        Command(QByteArrayLiteral("QUIT"));
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(std::max(TimeoutMs, 1));
    m_socket.reset();
}

bool TSmtpClient::Connect()
{
    m_in.clear();
    m_broken = false;
    m_extensions.clear();
    if (!FullSsl) {
        m_socket = std::make_unique<QSslSocket>();
        m_socket->connectToHost(TargetHost, TargetPort);
        return m_socket->waitForConnected(std::max(TimeoutMs, 1));
    }
    if (!QSslSocket::supportsSsl())
        return false;
    if (ExtraCaCertificates.isEmpty()) // the system store, read by OpenSSL as needed
        return ConnectTls(nullptr);
    // Trust is the system store plus the extra CAs. A store of the whole system list is
    // built anew for every connection and costs more than the rest of the handshake,
    // so a site's own CA is tried alone first; only a certificate it does not verify
    // gets a second connection with both.
    if (ConnectTls(&ExtraCaCertificates))
        return true;
    if (m_socket->sslHandshakeErrors().isEmpty()) // not a matter of trust
        return false;
    const QList<QSslCertificate> all = SystemCaCertificates() + ExtraCaCertificates;
    return ConnectTls(&all);
}

bool TSmtpClient::ConnectTls(const QList<QSslCertificate>* caCertificates)
{
    const int timeout = std::max(TimeoutMs, 1);
    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (caCertificates)
        config.setCaCertificates(*caCertificates);
    m_socket->setSslConfiguration(config);
    // The host name given is the name the certificate must match.
    m_socket->connectToHostEncrypted(TargetHost, TargetPort);
    return m_socket->waitForConnected(timeout) && m_socket->waitForEncrypted(timeout);
}

bool TSmtpClient::Write(const QByteArray& data)
{
    if (m_broken || !m_socket)
        return false;
    if (m_socket->write(data) != data.size()) {
        m_broken = true;
        return false;
    }
    const QDeadlineTimer deadline(std::max(TimeoutMs, 1));
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime()))) {
            m_broken = true;
            return false;
        }
    }
    return true;
}

bool TSmtpClient::SendCommand(const QByteArray& line)
{
    return Write(line + "\r\n");
}

TSmtpClient::TReply TSmtpClient::ReadReply()
{
    TReply reply;
    if (m_broken || !m_socket)
        return reply;
    const QDeadlineTimer deadline(std::max(TimeoutMs, 1));
    qsizetype replyBytes = 0;
    for (;;) {
        qsizetype end = m_in.indexOf('\n');
        if (end < 0) {
            m_in += m_socket->readAll();
            end = m_in.indexOf('\n');
        }
        if (end < 0) {
            if (replyBytes + m_in.size() > kMaxReplyBytes)
                break;
            if (!m_socket->waitForReadyRead(int(deadline.remainingTime())))
                break;
            continue;
        }
        QByteArray line = m_in.left(end);
        m_in.remove(0, end + 1);
        replyBytes += end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!IsReplyLine(line) || replyBytes > kMaxReplyBytes)
            break;
        reply.lines.append(line.mid(4));
        if (line.size() == 3 || line.at(3) == ' ') {
            reply.code = line.left(3).toInt();
            return reply;
        }
    }
    // Time-out, closed connection or no SMTP reply: whatever comes later would be
    // taken as the answer to the wrong command, so the dialogue ends here.
    m_broken = true;
    return TReply();
}

TSmtpClient::TReply TSmtpClient::Command(const QByteArray& line)
{
    if (!SendCommand(line))
        return TReply();
    return ReadReply();
}

bool TSmtpClient::Ehlo()
{
    const QByteArray name = HeloName();
    TReply reply = Command("EHLO " + name);
    if (IsPositive(reply.code)) {
        for (qsizetype i = 1; i < reply.lines.size(); ++i) {
            QByteArray ext = reply.lines.at(i).trimmed();
            const qsizetype blank = ext.indexOf(' ');
            const qsizetype keyEnd = blank < 0 ? ext.size() : blank;
            for (qsizetype k = 0; k < keyEnd; ++k)
                ext[k] = QChar::toUpper(uchar(ext.at(k)));
            m_extensions.append(ext);
        }
        return true;
    }
    if (m_broken)
        return false;
    return IsPositive(Command("HELO " + name).code);
}

void TSmtpClient::Authenticate()
{
    if (UserName.isEmpty() && Password.isEmpty())
        return;
    // "AUTH CRAM-MD5 PLAIN", or the older "AUTH=CRAM-MD5 PLAIN"
    QList<QByteArray> mechanisms;
    for (const QByteArray& ext : std::as_const(m_extensions)) {
        if (ext.startsWith("AUTH ") || ext.startsWith("AUTH=")) {
            for (const QByteArray& m : ext.mid(5).toUpper().split(' '))
                if (!m.isEmpty())
                    mechanisms.append(m);
        }
    }
    if (mechanisms.contains("CRAM-MD5") && AuthCramMd5())
        return;
    if (mechanisms.contains("PLAIN") && AuthPlain())
        return;
    if (mechanisms.contains("LOGIN"))
        AuthLogin();
}

bool TSmtpClient::AuthCramMd5()
{
    const TReply challenge = Command(QByteArrayLiteral("AUTH CRAM-MD5"));
    if (challenge.code != 334)
        return false;
    const QByteArray digest =
        QMessageAuthenticationCode::hash(QByteArray::fromBase64(challenge.lines.value(0).trimmed()),
                                         Password.toUtf8(), QCryptographicHash::Md5)
            .toHex();
    return Command((UserName.toUtf8() + ' ' + digest).toBase64()).code == 235;
}

bool TSmtpClient::AuthPlain()
{
    const QByteArray credentials = ('\0' + UserName.toUtf8() + '\0' + Password.toUtf8()).toBase64();
    TReply reply = Command("AUTH PLAIN " + credentials);
    if (reply.code == 334) // a server that wants the credentials on their own line
        reply = Command(credentials);
    return reply.code == 235;
}

bool TSmtpClient::AuthLogin()
{
    if (Command(QByteArrayLiteral("AUTH LOGIN")).code != 334)
        return false;
    if (Command(UserName.toUtf8().toBase64()).code != 334)
        return false;
    return Command(Password.toUtf8().toBase64()).code == 235;
}

QByteArray TSmtpClient::HeloName() const
{
    const QString host = QSysInfo::machineHostName();
    if (IsPlainHostName(host))
        return host.toLatin1();
    const QHostAddress local = m_socket->localAddress();
    if (local.protocol() == QAbstractSocket::IPv6Protocol)
        return "[IPv6:" + local.toString().toLatin1() + ']';
    return '[' + local.toString().toLatin1() + ']';
}

} // namespace vistemar
