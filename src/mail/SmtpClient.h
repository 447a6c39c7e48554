#pragma once

#include "NtfMail.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <functional>
#include <memory>

class QSslSocket;

// A blocking SMTP client for one message over one connection. It runs entirely on the
// calling thread through the waitFor* calls of QSslSocket, so it needs no event loop
// (the sending thread has none). Every network step waits at most TimeoutMs, and the whole
// exchange at most TotalTimeoutMs.
namespace vistemar {

class TSmtpClient
{
public:
    enum class TSecurity {
        Plain,    // no encryption
        Implicit, // TLS from the first byte
        StartTls, // STARTTLS after the first EHLO; a server without it is not talked to further
    };
    // Where an exchange failed (the stages a report of SendNtfMail names).
    using TStage = TNtfMailStage;
    struct TFailure
    {
        TStage stage = TStage::None;
        int replyCode = 0;    // the server's reply; 0: none (time-out, lost connection, stop)
        QString detail;       // the server's reply line or the socket's words
        bool stopped = false; // given up after a stop request
    };
    enum class TLogin {
        Ok,
        Failed,      // anything up to EHLO/HELO and the encryption
        NoStartTls,  // STARTTLS asked for, not offered
        AuthInClear, // the server wants a password and the connection is not encrypted
    };

    QString TargetHost;
    quint16 TargetPort = 25;
    TSecurity Security = TSecurity::Plain;
    QString UserName;
    QString Password;      // sent only inside AUTH, never kept anywhere else
    int TimeoutMs = 60000; // per network step
    qint64 TotalTimeoutMs = 12 * 60000;
    // Trusted in addition to the system's CA store for TLS.
    QList<QSslCertificate> ExtraCaCertificates;
    // Asked between slices of every wait: once it says yes, the exchange may go on for
    // StopGraceMs more, then it is given up. Empty: never.
    std::function<bool()> Stopping;
    int StopGraceMs = 2000;
    // Whether a server reached at an address of this computer may get the password over a
    // plain connection.
    bool PlainLoginToLoopback = true;

    TSmtpClient();
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    // Connects (with TLS from the first byte or after STARTTLS, the server's certificate and
    // host name verified), reads the 220 greeting, says EHLO (HELO when EHLO is refused) and
    // authenticates when a user name or password is set and the server offers AUTH:
    // CRAM-MD5, else PLAIN, else LOGIN. A password goes over an unencrypted connection only
    // to an address of this computer. The outcome of AUTH itself does not count.
    TLogin Login();
    // MAIL FROM, with SIZE=size where the server announces SIZE.
    bool MailFrom(const QByteArray& address, qint64 size);
    bool MailTo(const QByteArray& address);
    // DATA with the message (lines ending in CRLF), dot-stuffed on the way.
    bool MailData(const QByteArray& message);
    // QUIT (its reply is not awaited for long nor checked) and closes the connection.
    void Logout();

    // The first failure of the exchange.
    const TFailure& Failure() const { return m_failure; }
    // The whole message with its final dot was written; only the server's answer may be
    // missing (then the message may have been delivered).
    bool DataSent() const { return m_dataSent; }

private:
    struct TReply
    {
        int code = 0; // 0: no valid reply (time-out, closed connection, garbage)
        QList<QByteArray> lines;
    };

    // One connection up to the end of Login, with the given trust (null: the system's store).
    TLogin LoginOnce(const QList<QSslCertificate>* caCertificates);
    bool Connect(const QList<QSslCertificate>* caCertificates);
    bool WaitConnected();
    void PrepareTls(const QList<QSslCertificate>* caCertificates);
    bool WaitEncrypted();
    bool SendCommand(const QByteArray& line);
    bool Write(const QByteArray& data); // Queue, then Flush
    bool Queue(const QByteArray& data); // handed to the socket
    bool Flush();                       // and gone to the server
    TReply ReadReply();
    TReply Command(const QByteArray& line);
    bool Ehlo();
    bool StartTls(const QList<QSslCertificate>* caCertificates);
    bool Authenticate(); // false: refused to send the password in clear
    bool AuthCramMd5();
    bool AuthPlain();
    bool AuthLogin();
    QByteArray HeloName() const;
    // The time left for the current wait (step, whole exchange, stop grace); 0 when over.
    int WaitSlice(const QDeadlineTimer& step);
    bool Over(const QDeadlineTimer& step);
    void Fail(TStage stage, const TReply& reply);
    void Fail(TStage stage, const QString& detail);
    bool Refused(TStage stage, const TReply& reply); // false, after recording a failure

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_in;
    bool m_broken = false;          // the dialogue is out of step: nothing more is sent
    QList<QByteArray> m_extensions; // EHLO keywords with parameters, upper-cased keyword
    QByteArray m_lastReply;         // the last reply line read, for a failure's detail
    QDeadlineTimer m_total{QDeadlineTimer::Forever};
    QDeadlineTimer m_stopDeadline{QDeadlineTimer::Forever};
    bool m_stopSeen = false;
    bool m_dataSent = false;
    TFailure m_failure;
};

} // namespace vistemar
