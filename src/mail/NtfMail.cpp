#include "NtfMail.h"

#include "MailAddress.h"
#include "MimeMessage.h"
#include "SmtpClient.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutex>

namespace vistemar {

namespace {

// The port text without blanks and control characters at either end.
QString TrimPort(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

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

int SendNtfMail(const QString& fromEml, const QString& recv, const QString& smtpUsr,
                const QString& smtpPwd, const QString& smtpSrv, const QString& smtpPrt,
                const QString& fromNm, const QString& sbj, const QString& msg,
                const TNtfMailOptions& options)
{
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
    const QString port = TrimPort(smtpPrt);
    bool isNumber = false;
    const uint portNumber = port.toUInt(&isNumber);
    if (!isNumber || portNumber == 0 || portNumber > 65535)
        return nmrOpenFailed;
    smtp.TargetPort = quint16(portNumber);
    smtp.FullSsl = port != QLatin1String("25");
    smtp.UserName = smtpUsr;
    smtp.Password = smtpPwd;
    smtp.TimeoutMs = options.TimeoutMs;
    if (smtp.FullSsl && !options.CaFile.isEmpty()) {
        smtp.ExtraCaCertificates = ReadCaFile(options.CaFile);
        if (smtp.ExtraCaCertificates.isEmpty()) // a CA that cannot be read cannot be trusted
            return nmrOpenFailed;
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

    if (!smtp.Login())
        return nmrOpenFailed;
    int result = nmrSent;
    if (!smtp.MailFrom(fromEml.toUtf8(), message.size()))
        result = nmrSenderRefused;
    else if (!smtp.MailTo(recv.toUtf8()))
        result = nmrRecipientRefused;
    else if (!smtp.MailData(message))
        result = nmrDataRefused;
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
    }
    return QStringLiteral("unknown result");
}

} // namespace vistemar
