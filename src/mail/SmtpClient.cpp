/*
 * A blocking SMTP client over QSslSocket for one message. Login connects (plain, implicit TLS or
 * STARTTLS), reads the greeting and runs EHLO/HELO and authentication; then MailFrom, MailTo and
 * MailData carry the envelope and the dot-stuffed message, and Logout sends QUIT and closes. Every
 * wait is cut into slices by WaitSlice, bounded by a per-step timer, the whole-exchange timer
 * m_total and, once Stopping says yes, a grace deadline. Time-outs, short writes and malformed
 * replies set m_broken, after which nothing more is written or read. The first failure is kept in
 * m_failure.
 */
#include "SmtpClient.h"

#include "MailAddress.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QMessageAuthenticationCode>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QSysInfo>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace vistemar {

namespace {

// A reply larger than this is not an SMTP reply; the dialogue is given up.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;
// Waits are cut into slices this long, so that a stop request is seen in good time.
constexpr qint64 kSliceMs = 100;

// The system store is read once per process; the list is shared read-only afterwards.
const QList<QSslCertificate>& SystemCaCertificates()
{
    // A function-local static: the store is read on the first call only, and the same list is
    // returned afterwards.
    static const QList<QSslCertificate> certificates = QSslConfiguration::systemCaCertificates();
    return certificates;
}

// Accepts "250", "250 ok" and "250-SIZE", that is three digits followed by the end, a blank or a
// hyphen; "25" or "250x" fail, and ReadReply then gives the dialogue up.
bool IsReplyLine(const QByteArray& line)
{
    if (line.size() < 3 ||
        !std::all_of(line.cbegin(), line.cbegin() + 3, [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return line.size() == 3 || line.at(3) == ' ' || line.at(3) == '-';
}

bool IsPositive(int code)
{
    // Only 2xx counts here; intermediate replies such as 334 and 354 are checked where they are
    // expected.
    return code >= 200 && code < 300;
}

qint64 Remaining(const QDeadlineTimer& timer)
{
    // A forever timer reports -1 from remainingTime, so it is mapped to the largest value and
    // never wins the std::min in WaitSlice.
    return timer.isForever() ? std::numeric_limits<qint64>::max() : timer.remainingTime();
}

} // namespace

TSmtpClient::TSmtpClient() = default;

// abort drops the connection at once, so a client destroyed mid-dialogue sends nothing more.
TSmtpClient::~TSmtpClient()
{
    if (m_socket)
        m_socket->abort();
}

// Stopping is asked on each slice until it first says yes, which starts the grace deadline (a
// negative StopGraceMs becomes 0). The slice is the least of the step's, the exchange's and the
// grace deadline's time left and 100 ms, never negative: 40 ms left on the step gives 40, 5 s left
// gives 100. A result of 0 means some deadline has passed.
int TSmtpClient::WaitSlice(const QDeadlineTimer& step)
{
    if (!m_stopSeen && Stopping && Stopping()) {
        m_stopSeen = true;
        m_stopDeadline = QDeadlineTimer(std::max(StopGraceMs, 0));
    }
    const qint64 left =
        std::min({Remaining(step), Remaining(m_total), Remaining(m_stopDeadline), kSliceMs});
    return int(std::max<qint64>(left, 0));
}

// True once WaitSlice gives 0. stopped is set when a stop was seen and its grace deadline has
// expired, and it is never cleared here.
bool TSmtpClient::Over(const QDeadlineTimer& step)
{
    if (WaitSlice(step) > 0)
        return false;
    m_failure.stopped = m_failure.stopped || (m_stopSeen && m_stopDeadline.hasExpired());
    return true;
}

// Only the first failure is kept, so a later Refused after a lost connection leaves stage and
// detail as they were. After a stop the detail is "stopped" instead of the given words.
void TSmtpClient::Fail(TStage stage, const QString& detail)
{
    if (m_failure.stage != TStage::None)
        return;
    m_failure.stage = stage;
    m_failure.detail = m_failure.stopped ? QStringLiteral("stopped") : detail;
}

// The reply code is recorded only for the first failure. The detail is the last reply line when a
// code came; otherwise it is the socket's error text, unless that error is unknown or a time-out,
// in which case it is "no reply".
void TSmtpClient::Fail(TStage stage, const TReply& reply)
{
    if (m_failure.stage == TStage::None)
        m_failure.replyCode = reply.code;
    Fail(stage, reply.code
                    ? QString::fromUtf8(m_lastReply)
                    : (m_socket && m_socket->error() != QAbstractSocket::UnknownSocketError &&
                               m_socket->error() != QAbstractSocket::SocketTimeoutError
                           ? m_socket->errorString()
                           : QStringLiteral("no reply")));
}

// Records the failure and returns false, so callers can write IsPositive(code) || Refused(...).
bool TSmtpClient::Refused(TStage stage, const TReply& reply)
{
    Fail(stage, reply);
    return false;
}

TSmtpClient::TLogin TSmtpClient::Login()
{
    // The whole-exchange timer starts here, at least 1 ms, and covers both connection attempts
    // below.
    m_total = QDeadlineTimer(std::max<qint64>(TotalTimeoutMs, 1));
    if (Security == TSecurity::Plain || ExtraCaCertificates.isEmpty())
        return LoginOnce(nullptr); // TLS trusts the system store, read by OpenSSL as needed
    // Trust is the system store plus the extra CAs. A store of the whole system list is
    // built anew for every connection and costs more than the rest of the handshake,
    // so a site's own CA is tried alone first; only a certificate it does not verify
    // gets a second connection with both.
    const TLogin first = LoginOnce(&ExtraCaCertificates);
    // A second connection is made only when the first failed on the certificate and no stop was
    // seen; any other outcome is final.
    if (first == TLogin::Ok || m_failure.stage != TStage::Certificate || m_failure.stopped)
        return first;
    const QList<QSslCertificate> all = SystemCaCertificates() + ExtraCaCertificates;
    return LoginOnce(&all);
}

TSmtpClient::TLogin TSmtpClient::LoginOnce(const QList<QSslCertificate>* caCertificates)
{
    // Each attempt starts with a fresh failure record but keeps the stopped flag, so a stop seen
    // earlier still marks this attempt.
    const bool stopped = m_failure.stopped;
    m_failure = TFailure();
    m_failure.stopped = stopped;
    if (!Connect(caCertificates))
        return TLogin::Failed;
    const TReply greeting = ReadReply();
    // Only 220 is a greeting; anything else, including no reply (code 0), fails at Greeting.
    if (greeting.code != 220) {
        Fail(TStage::Greeting, greeting);
        return TLogin::Failed;
    }
    if (!Ehlo())
        return TLogin::Failed;
    if (Security == TSecurity::StartTls) {
        const bool offered = std::any_of(m_extensions.cbegin(), m_extensions.cend(),
                                         [](const QByteArray& e) { return e == "STARTTLS"; });
        if (!offered) {
            Fail(TStage::StartTls, QStringLiteral("the server does not offer STARTTLS"));
            return TLogin::NoStartTls;
        }
        // StartTls clears the extensions seen in clear, so a second EHLO reads them again over the
        // encrypted connection.
        if (!StartTls(caCertificates) || !Ehlo())
            return TLogin::Failed;
    }
    // Authenticate returns false only when a password would go in clear. A refused AUTH still
    // returns true and shows up later as a refused MAIL FROM.
    if (!Authenticate()) {
        Fail(TStage::Auth, QStringLiteral("the password would go over an unencrypted connection"));
        return TLogin::AuthInClear;
    }
    return TLogin::Ok;
}

bool TSmtpClient::MailFrom(const QByteArray& address, qint64 size)
{
    QByteArray line = "MAIL FROM:<" + address + '>';
    // SIZE is added only when EHLO listed SIZE, with or without a limit, and the size is not
    // negative; a 1234-byte message gives "MAIL FROM:<a@b> SIZE=1234".
    const bool announcesSize =
        std::any_of(m_extensions.cbegin(), m_extensions.cend(),
                    [](const QByteArray& e) { return e == "SIZE" || e.startsWith("SIZE "); });
    if (announcesSize && size >= 0)
        line += " SIZE=" + QByteArray::number(size);
    const TReply reply = Command(line);
    return IsPositive(reply.code) || Refused(TStage::MailFrom, reply);
}

bool TSmtpClient::MailTo(const QByteArray& address)
{
    const TReply reply = Command("RCPT TO:<" + address + '>');
    return IsPositive(reply.code) || Refused(TStage::RcptTo, reply);
}

bool TSmtpClient::MailData(const QByteArray& message)
{
    const TReply go = Command(QByteArrayLiteral("DATA"));
    // DATA must be answered with 3xx (normally 354) before the message may follow.
    if (go.code < 300 || go.code >= 400)
        return Refused(TStage::Data, go);
    QByteArray wire;
    wire.reserve(message.size() + message.size() / 64 + 8);
    bool lineStart = true;
    // Dot-stuffing: a dot at the very start or right after a line feed is doubled, so "a", CRLF,
    // ".b" goes out as "a", CRLF, "..b", and no line of the text can end the data early.
    for (const char c : message) {
        if (lineStart && c == '.')
            wire += '.';
        wire += c;
        lineStart = c == '\n';
    }
    // The closing dot must stand on a line of its own, so a message not ending in CRLF gets one
    // first.
    if (!wire.endsWith("\r\n"))
        wire += "\r\n";
    wire += ".\r\n";
    // Queueing and flushing are kept apart so that m_dataSent is set only once the whole message
    // sits in the socket's buffer. A failed queue means nothing was handed over; a failed flush
    // may still have sent it.
    if (!Queue(wire))
        return Refused(TStage::Data, TReply());
    // From here on the server may take the message even if its answer never comes back.
    m_dataSent = true;
    if (!Flush())
        return Refused(TStage::Data, TReply());
    const TReply reply = ReadReply();
    return IsPositive(reply.code) || Refused(TStage::Data, reply);
}

void TSmtpClient::Logout()
{
    if (!m_socket)
        return;
    // QUIT is sent only on an intact, connected socket; its reply is read but not judged.
    if (!m_broken && m_socket->state() == QAbstractSocket::ConnectedState)
        Command(QByteArrayLiteral("QUIT"));
    // After a stop or a broken dialogue the connection is dropped at once. Otherwise the close is
    // waited for within one step's time-out and the exchange's remaining limits.
    if (m_stopSeen || m_broken) {
        m_socket->abort();
    } else {
        m_socket->disconnectFromHost();
        const QDeadlineTimer step(std::max(TimeoutMs, 1));
        while (m_socket->state() != QAbstractSocket::UnconnectedState && !Over(step))
            m_socket->waitForDisconnected(WaitSlice(step));
    }
    m_socket.reset();
}

bool TSmtpClient::Connect(const QList<QSslCertificate>* caCertificates)
{
    // Every connection attempt resets the per-connection state, so a second LoginOnce carries
    // nothing over from the first.
    m_in.clear();
    m_broken = false;
    m_extensions.clear();
    m_dataSent = false;
    m_socket = std::make_unique<QSslSocket>();
    if (Security != TSecurity::Plain && !QSslSocket::supportsSsl()) {
        Fail(TStage::TlsHandshake, QStringLiteral("no TLS library"));
        return false;
    }
    if (Security == TSecurity::Implicit) {
        PrepareTls(caCertificates);
        // The host name given is the name the certificate must match.
        m_socket->connectToHostEncrypted(TargetHost, TargetPort);
    } else {
        m_socket->connectToHost(TargetHost, TargetPort);
    }
    if (!WaitConnected()) {
        // A socket back in UnconnectedState has its own error text; one still trying means a
        // deadline ran out.
        Fail(TStage::Connection, m_socket->state() == QAbstractSocket::UnconnectedState
                                     ? m_socket->errorString()
                                     : QStringLiteral("time-out"));
        m_broken = true;
        return false;
    }
    // With implicit TLS, the handshake must also finish before the greeting is read.
    return Security != TSecurity::Implicit || WaitEncrypted();
}

bool TSmtpClient::WaitConnected()
{
    // waitForConnected gives the connection attempt up whenever its own wait ends, so it
    // cannot be cut into slices; a local event loop carries the attempt instead.
    const QDeadlineTimer step(std::max(TimeoutMs, 1));
    QEventLoop loop;
    // Ends the wait on a connection, a refusal (UnconnectedState), or any expired step, exchange
    // or grace deadline.
    const auto done = [&] {
        const QAbstractSocket::SocketState state = m_socket->state();
        return state == QAbstractSocket::ConnectedState ||
               state == QAbstractSocket::UnconnectedState || Over(step);
    };
    if (!done()) {
        QTimer slice;
        slice.setInterval(int(kSliceMs));
        const auto check = [&] {
            if (done())
                loop.quit();
        };
        // The 100 ms timer re-checks the deadlines and Stopping even while the socket's state does
        // not change.
        QObject::connect(&slice, &QTimer::timeout, &loop, check);
        QObject::connect(m_socket.get(), &QAbstractSocket::stateChanged, &loop, check);
        slice.start();
        // ExcludeUserInputEvents keeps input events from being handled inside this nested loop.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TSmtpClient::PrepareTls(const QList<QSslCertificate>* caCertificates)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // With VerifyPeer, an untrusted certificate or a host-name mismatch fails the handshake.
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // A given list replaces the configuration's CA certificates; with none given, the default
    // configuration's trust applies.
    if (caCertificates)
        config.setCaCertificates(*caCertificates);
    m_socket->setSslConfiguration(config);
}

bool TSmtpClient::WaitEncrypted()
{
    const QDeadlineTimer step(std::max(TimeoutMs, 1));
    while (!m_socket->isEncrypted()) {
        const bool closed = m_socket->state() == QAbstractSocket::UnconnectedState;
        // A closed socket or an expired deadline ends the wait. Handshake errors, if any, make
        // Certificate the stage and the first one the detail; otherwise the stage is TlsHandshake.
        if (closed || Over(step)) {
            if (!m_socket->sslHandshakeErrors().isEmpty())
                Fail(TStage::Certificate, m_socket->sslHandshakeErrors().first().errorString());
            else
                Fail(TStage::TlsHandshake,
                     closed ? m_socket->errorString() : QStringLiteral("time-out"));
            m_broken = true;
            return false;
        }
        m_socket->waitForEncrypted(WaitSlice(step));
    }
    return true;
}

bool TSmtpClient::StartTls(const QList<QSslCertificate>* caCertificates)
{
    const TReply reply = Command(QByteArrayLiteral("STARTTLS"));
    if (reply.code != 220)
        return Refused(TStage::StartTls, reply);
    // Whatever came after the answer came in clear and is no part of the encrypted dialogue.
    if (!m_in.isEmpty() || m_socket->bytesAvailable() > 0) {
        Fail(TStage::StartTls, QStringLiteral("data after the STARTTLS answer"));
        m_broken = true;
        return false;
    }
    // Extensions learnt before encryption are dropped; LoginOnce reads them again with a second
    // EHLO.
    m_extensions.clear();
    PrepareTls(caCertificates);
    m_socket->startClientEncryption(); // the host name given is the name to match
    return WaitEncrypted();
}

bool TSmtpClient::Write(const QByteArray& data)
{
    // Commands use Queue then Flush together; MailData calls the two separately.
    return Queue(data) && Flush();
}

bool TSmtpClient::Queue(const QByteArray& data)
{
    // Once the dialogue is broken, nothing more is written.
    if (m_broken || !m_socket)
        return false;
    // A short write counts as a broken connection.
    if (m_socket->write(data) != data.size()) {
        m_broken = true;
        return false;
    }
    return true;
}

bool TSmtpClient::Flush()
{
    const QDeadlineTimer step(std::max(TimeoutMs, 1));
    // Waits until the socket's buffer is empty; a disconnection or an expired deadline marks the
    // dialogue broken.
    while (m_socket->bytesToWrite() > 0) {
        if (m_socket->state() != QAbstractSocket::ConnectedState || Over(step)) {
            m_broken = true;
            return false;
        }
        m_socket->waitForBytesWritten(WaitSlice(step));
    }
    return true;
}

bool TSmtpClient::SendCommand(const QByteArray& line)
{
    return Write(line + "\r\n");
}

// Reads one reply, possibly over several lines ("250-a", "250-b", "250 c"), from m_in and the
// socket. Anything after the final line stays in m_in for the next read; lines holds each line's
// text and code comes from the final line.
TSmtpClient::TReply TSmtpClient::ReadReply()
{
    TReply reply;
    if (m_broken || !m_socket)
        return reply;
    const QDeadlineTimer step(std::max(TimeoutMs, 1));
    qsizetype replyBytes = 0;
    for (;;) {
        qsizetype end = m_in.indexOf('\n');
        if (end < 0) {
            m_in += m_socket->readAll();
            end = m_in.indexOf('\n');
        }
        if (end < 0) {
            // The 64 KiB cap counts the reply so far plus the buffered bytes, so a long stream
            // without a line feed ends the read.
            if (replyBytes + m_in.size() > kMaxReplyBytes)
                break;
            if (m_socket->state() != QAbstractSocket::ConnectedState || Over(step))
                break;
            m_socket->waitForReadyRead(WaitSlice(step));
            continue;
        }
        QByteArray line = m_in.left(end);
        m_in.remove(0, end + 1);
        replyBytes += end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (!IsReplyLine(line) || replyBytes > kMaxReplyBytes)
            break;
        // mid(4) drops the code and its separator; a bare "250" gives an empty text.
        reply.lines.append(line.mid(4));
        if (line.size() == 3 || line.at(3) == ' ') {
            reply.code = line.left(3).toInt();
            // At most 200 bytes of the final line are kept for failure details.
            m_lastReply = line.left(200);
            return reply;
        }
    }
    // Time-out, closed connection or no SMTP reply: whatever comes later would be
    // taken as the answer to the wrong command, so the dialogue ends here.
    m_broken = true;
    // The empty reply has code 0, which every caller treats as no reply.
    return TReply();
}

TSmtpClient::TReply TSmtpClient::Command(const QByteArray& line)
{
    // A failed write skips the read and gives code 0.
    if (!SendCommand(line))
        return TReply();
    return ReadReply();
}

bool TSmtpClient::Ehlo()
{
    const QByteArray name = HeloName();
    TReply reply = Command("EHLO " + name);
    if (IsPositive(reply.code)) {
        // The first line is the greeting text and the rest are extensions. Only the keyword before
        // the first blank is upper-cased, so "size 1000" becomes "SIZE 1000".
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
    // HELO is tried only while the dialogue is intact; otherwise the EHLO reply stands and fails
    // at Hello.
    if (!m_broken)
        reply = Command("HELO " + name);
    return IsPositive(reply.code) || Refused(TStage::Hello, reply);
}

bool TSmtpClient::Authenticate()
{
    // With neither user name nor password, no AUTH is sent at all.
    if (UserName.isEmpty() && Password.isEmpty())
        return true;
    // "AUTH CRAM-MD5 PLAIN", or the older "AUTH=CRAM-MD5 PLAIN"
    QList<QByteArray> mechanisms;
    // "AUTH=LOGIN PLAIN" gives LOGIN and PLAIN; the mechanisms of several AUTH lines are combined.
    for (const QByteArray& ext : std::as_const(m_extensions)) {
        if (ext.startsWith("AUTH ") || ext.startsWith("AUTH=")) {
            for (const QByteArray& m : ext.mid(5).toUpper().split(' '))
                if (!m.isEmpty())
                    mechanisms.append(m);
        }
    }
    // A server that announces no mechanism is not asked to authenticate, even when credentials are
    // given.
    if (mechanisms.isEmpty())
        return true;
    // Anyone on the way could read a password (or test guesses against a CRAM-MD5 answer)
    // on a plain connection; only this computer's own relay is trusted with it.
    if (!m_socket->isEncrypted() && !(PlainLoginToLoopback && m_socket->peerAddress().isLoopback()))
        return false;
    // Mechanisms are tried in this order, each only when announced. If every one fails, true is
    // still returned and the refusal is left to MAIL FROM.
    if (mechanisms.contains("CRAM-MD5") && AuthCramMd5())
        return true;
    if (mechanisms.contains("PLAIN") && AuthPlain())
        return true;
    if (mechanisms.contains("LOGIN"))
        AuthLogin();
    return true;
}

bool TSmtpClient::AuthCramMd5()
{
    const TReply challenge = Command(QByteArrayLiteral("AUTH CRAM-MD5"));
    if (challenge.code != 334)
        return false;
    // The challenge is the base64 text of the 334 line; the answer is the base64 of "user
    // hexdigest", where the digest is HMAC-MD5 of the challenge keyed by the password.
    const QByteArray digest =
        QMessageAuthenticationCode::hash(QByteArray::fromBase64(challenge.lines.value(0).trimmed()),
                                         Password.toUtf8(), QCryptographicHash::Md5)
            .toHex();
    return Command((UserName.toUtf8() + ' ' + digest).toBase64()).code == 235;
}

bool TSmtpClient::AuthPlain()
{
    // NUL, user name, NUL, password in base64: an empty authorization identity.
    const QByteArray credentials = ('\0' + UserName.toUtf8() + '\0' + Password.toUtf8()).toBase64();
    TReply reply = Command("AUTH PLAIN " + credentials);
    if (reply.code == 334) // a server that wants the credentials on their own line
        reply = Command(credentials);
    return reply.code == 235;
}

bool TSmtpClient::AuthLogin()
{
    // Each step of LOGIN needs 334 before the next piece is sent; 235 means accepted.
    if (Command(QByteArrayLiteral("AUTH LOGIN")).code != 334)
        return false;
    if (Command(UserName.toUtf8().toBase64()).code != 334)
        return false;
    return Command(Password.toUtf8().toBase64()).code == 235;
}

QByteArray TSmtpClient::HeloName() const
{
    // The machine's name is used when it is a plain host name; otherwise the local address goes in
    // brackets, with an "IPv6:" prefix for IPv6.
    const QString host = QSysInfo::machineHostName();
    if (IsPlainHostName(host))
        return host.toLatin1();
    const QHostAddress local = m_socket->localAddress();
    if (local.protocol() == QAbstractSocket::IPv6Protocol)
        return "[IPv6:" + local.toString().toLatin1() + ']';
    return '[' + local.toString().toLatin1() + ']';
}

} // namespace vistemar
