#include "NtfMail.h"

#include "MailAddress.h"
#include "MimeMessage.h"
#include "SmtpClient.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <algorithm>

namespace vistemar {

namespace {

// The steps NtfMailLongestMs allows for.
constexpr int kLongestSteps = 10;

// The certificates of a CA file (PEM, else DER). A sending run reads the same file for
// every message, so the last one read is kept until the file changes. Thread-safe.
QList<QSslCertificate> ReadCaFile(const QString& path)
{
    static QMutex mutex;
    static QString cachedPath;
    static QDateTime cachedTime;
    static qint64 cachedSize = -1;
    static QList<QSslCertificate> cached;

    const QFileInfo info(path);
    const QDateTime time = info.lastModified();
    const qint64 size = info.size();
    QMutexLocker lock(&mutex);
    if (path == cachedPath && time == cachedTime && size == cachedSize)
        return cached;
    QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        certificates = QSslCertificate::fromPath(path, QSsl::Der);
    cachedPath = path;
    cachedTime = time;
    cachedSize = size;
    cached = certificates;
    return certificates;
}

} // namespace

qint64 NtfMailLongestMs(const TNtfMailOptions& options)
{
    // Ten steps' time-outs for the whole exchange: a normal one takes ten waits for the
    // server (connection, TLS, greeting, EHLO, AUTH, MAIL, RCPT, DATA, the message, QUIT),
    // each far shorter than its time-out; one that takes longer is given up.
    return qint64(std::max(options.TimeoutMs, 1)) * kLongestSteps;
}

int SendNtfMail(const QString& fromEml, const QString& recv, const QString& smtpUsr,
                const QString& smtpPwd, const QString& smtpSrv, const QString& smtpPrt,
                const QString& fromNm, const QString& sbj, const QString& msg,
                const TNtfMailOptions& options, TNtfMailReport* report)
{
    TNtfMailReport ignored;
    TNtfMailReport& r = report ? *report : ignored;
    r = TNtfMailReport();
    if (fromEml.isEmpty())
        return nmrNoSender;
    if (recv.isEmpty())
        return nmrNoRecipient;
    if (smtpSrv.isEmpty())
        return nmrNoServer;
    if (smtpPrt.isEmpty())
        return nmrNoPort;
    // An address goes between angle brackets into a command line and a header; one that
    // could end either early is refused here as the server would refuse it.
    if (!IsSendableAddress(fromEml))
        return nmrSenderRefused;
    if (!IsSendableAddress(recv))
        return nmrRecipientRefused;

    TSmtpClient smtp;
    smtp.TargetHost = smtpSrv;
    const QString port = TrimSmtpPort(smtpPrt);
    bool isNumber = false;
    const uint portNumber = port.toUInt(&isNumber);
    if (!isNumber || portNumber == 0 || portNumber > 65535) {
        r.Stage = TNtfMailStage::Connection;
        r.Detail = QStringLiteral("the port is no number from 1 to 65535");
        return nmrOpenFailed;
    }
    smtp.TargetPort = quint16(portNumber);
    switch (EffectiveSmtpTls(options.Tls, port)) {
    case TSmtpTls::None:
    case TSmtpTls::ByPort:
        smtp.Security = TSmtpClient::TSecurity::Plain;
        break;
    case TSmtpTls::Ssl:
        smtp.Security = TSmtpClient::TSecurity::Implicit;
        break;
    case TSmtpTls::StartTls:
        smtp.Security = TSmtpClient::TSecurity::StartTls;
        break;
    }
    smtp.UserName = smtpUsr;
    smtp.Password = smtpPwd;
    smtp.TimeoutMs = options.TimeoutMs;
    smtp.TotalTimeoutMs = NtfMailLongestMs(options);
    smtp.Stopping = options.Stopping;
    smtp.StopGraceMs = options.StopGraceMs;
    smtp.PlainLoginToLoopback = options.PlainLoginToLoopback;
    if (smtp.Security != TSmtpClient::TSecurity::Plain && !options.CaFile.isEmpty()) {
        smtp.ExtraCaCertificates = ReadCaFile(options.CaFile);
        if (smtp.ExtraCaCertificates.isEmpty()) { // a CA that cannot be read cannot be trusted
            r.Stage = TNtfMailStage::Certificate;
            r.Detail = QStringLiteral("no certificate in the CA file");
            return nmrOpenFailed;
        }
    }

    TMimeMessage mime;
    mime.FromName = fromNm;
    mime.FromAddress = fromEml;
    mime.ToAddress = recv;
    mime.Subject = sbj;
    mime.Date = QDateTime::currentDateTime();
    mime.MessageId = NewMessageId(fromEml);
    mime.Body = msg;
    const QByteArray message = mime.Encode();

    int result = nmrSent;
    switch (smtp.Login()) {
    case TSmtpClient::TLogin::Ok:
        if (!smtp.MailFrom(fromEml.toUtf8(), message.size()))
            result = nmrSenderRefused;
        else if (!smtp.MailTo(recv.toUtf8()))
            result = nmrRecipientRefused;
        else if (!smtp.MailData(message))
            result = nmrDataRefused;
        break;
    case TSmtpClient::TLogin::Failed:
        result = nmrOpenFailed;
        break;
    case TSmtpClient::TLogin::NoStartTls:
        result = nmrNoStartTls;
        break;
    case TSmtpClient::TLogin::AuthInClear:
        result = nmrAuthInClear;
        break;
    }
    const TSmtpClient::TFailure& failure = smtp.Failure();
    r.Stage = failure.stage;
    r.ReplyCode = failure.replyCode;
    r.Detail = failure.detail;
    r.Stopped = failure.stopped;
    r.DataSent = smtp.DataSent() && result != nmrSent && failure.replyCode == 0;
    // A 5xx reply refuses for good; 4xx asks to try later; no reply at all (a time-out, a
    // lost connection, a stop) says nothing about the message.
    r.Temporary =
        result == nmrOpenFailed || (result >= nmrSenderRefused && result <= nmrDataRefused &&
                                    (failure.replyCode < 500 || failure.stopped));
    if (result != nmrOpenFailed)
        smtp.Logout();
    return result;
}

QString NtfMailResultText(int code)
{
    switch (code) {
    case nmrSent:
        return QStringLiteral("the server accepted the message");
    case nmrOpenFailed:
        return QStringLiteral(
            "opening the exchange failed (connection, greeting, EHLO/HELO or TLS)");
    case nmrSenderRefused:
        return QStringLiteral("the server refused the sender (MAIL FROM)");
    case nmrRecipientRefused:
        return QStringLiteral("the server refused the recipient (RCPT TO)");
    case nmrDataRefused:
        return QStringLiteral("the server refused the message data (DATA)");
    case nmrNoSender:
        return QStringLiteral("sender address empty");
    case nmrNoRecipient:
        return QStringLiteral("recipient address empty");
    case nmrNoServer:
        return QStringLiteral("SMTP server empty");
    case nmrNoPort:
        return QStringLiteral("SMTP port empty");
    case nmrAuthInClear:
        return QStringLiteral("the password is not sent over an unencrypted connection "
                              "(choose SSL/TLS or STARTTLS)");
    case nmrNoStartTls:
        return QStringLiteral("the server does not offer STARTTLS");
    }
    return QStringLiteral("unknown result");
}

QString NtfMailReportText(int code, const TNtfMailReport& report)
{
    QString text = NtfMailResultText(code);
    QString stage;
    switch (report.Stage) {
    case TNtfMailStage::None:
    case TNtfMailStage::Auth:
    case TNtfMailStage::StartTls:
        if (code == nmrAuthInClear || code == nmrNoStartTls || report.Stage == TNtfMailStage::None)
            return text;
        stage = QStringLiteral("STARTTLS");
        break;
    case TNtfMailStage::Connection:
        stage = QStringLiteral("connection");
        break;
    case TNtfMailStage::TlsHandshake:
        stage = QStringLiteral("TLS handshake");
        break;
    case TNtfMailStage::Certificate:
        stage = QStringLiteral("certificate");
        break;
    case TNtfMailStage::Greeting:
        stage = QStringLiteral("greeting");
        break;
    case TNtfMailStage::Hello:
        stage = QStringLiteral("EHLO/HELO");
        break;
    case TNtfMailStage::MailFrom:
        stage = QStringLiteral("MAIL FROM");
        break;
    case TNtfMailStage::RcptTo:
        stage = QStringLiteral("RCPT TO");
        break;
    case TNtfMailStage::Data:
        stage = QStringLiteral("DATA");
        break;
    }
    text += QStringLiteral("; failed at: ") + stage;
    if (!report.Detail.isEmpty())
        text += QStringLiteral(" (") + report.Detail.simplified() + u')';
    if (report.DataSent)
        text += QStringLiteral("; the message was handed over and may have been delivered");
    return text;
}

} // namespace vistemar
