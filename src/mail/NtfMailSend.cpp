#include "MailAddress.h"
#include "MimeMessage.h"
#include "SmtpClient.h"
#include "SmtpModule.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>

// The sending of one message, in the module that the program loads at its first message
// (see SmtpModule.h): Qt Network and what it needs are loaded only then.
namespace vistemar {

namespace {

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

int SendNtfMailHere(const QString& fromEml, const QString& recv, const QString& smtpUsr,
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
        if (options.Proceed && !options.Proceed())
            result = nmrWithdrawn;
        else if (!smtp.MailFrom(fromEml.toUtf8(), message.size()))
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

} // namespace vistemar

// The module's one entry point; everything else in it is hidden.
extern "C" __attribute__((visibility("default"))) int
vistemar_send_ntf_mail(const QString& fromEml, const QString& recv, const QString& smtpUsr,
                       const QString& smtpPwd, const QString& smtpSrv, const QString& smtpPrt,
                       const QString& fromNm, const QString& sbj, const QString& msg,
                       const vistemar::TNtfMailOptions& options, vistemar::TNtfMailReport* report)
{
    return vistemar::SendNtfMailHere(fromEml, recv, smtpUsr, smtpPwd, smtpSrv, smtpPrt, fromNm, sbj,
                                     msg, options, report);
}
