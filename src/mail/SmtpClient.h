#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <memory>

class QSslSocket;

// A blocking SMTP client for one message over one connection. It runs entirely on the
// calling thread through the waitFor* calls of QSslSocket, so it needs no event loop
// (the sending thread has none). Every network step waits at most TimeoutMs.
namespace vistemar {

class TSmtpClient
{
public:
    QString TargetHost;
    quint16 TargetPort = 25;
    bool FullSsl = false; // TLS from the first byte; STARTTLS is never used
    QString UserName;
    QString Password;      // sent only inside AUTH, never kept anywhere else
    int TimeoutMs = 60000; // per network step
    // Trusted in addition to the system's CA store when FullSsl is on.
    QList<QSslCertificate> ExtraCaCertificates;

    TSmtpClient();
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    // Connects (with TLS and a verified server certificate and host name when FullSsl
    // is on), reads the 220 greeting, says EHLO (HELO when EHLO is refused) and
    // authenticates when a user name or password is set and the server offers AUTH:
    // CRAM-MD5, else PLAIN, else LOGIN. False when anything up to EHLO/HELO failed; the
    // outcome of AUTH does not count.
    bool Login();
    // MAIL FROM, with SIZE=size where the server announces SIZE.
    bool MailFrom(const QByteArray& address, qint64 size);
    bool MailTo(const QByteArray& address);
    // DATA with the message (lines ending in CRLF), dot-stuffed on the way.
    bool MailData(const QByteArray& message);
    // QUIT (its reply is not awaited for long nor checked) and closes the connection.
    void Logout();

private:
    struct TReply
    {
        int code = 0; // 0: no valid reply (time-out, closed connection, garbage)
        QList<QByteArray> lines;
    };

    bool Connect();
    // caCertificates null: the system's store
    bool ConnectTls(const QList<QSslCertificate>* caCertificates);
    bool SendCommand(const QByteArray& line);
    bool Write(const QByteArray& data);
    TReply ReadReply();
    TReply Command(const QByteArray& line);
    bool Ehlo();
    void Authenticate();
    bool AuthCramMd5();
    bool AuthPlain();
    bool AuthLogin();
    QByteArray HeloName() const;

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_in;
    bool m_broken = false;          // the dialogue is out of step: nothing more is sent
    QList<QByteArray> m_extensions; // EHLO keywords with parameters, upper-cased keyword
};

} // namespace vistemar
