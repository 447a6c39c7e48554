#pragma once

#include "core/SmtpSettings.h"

#include <QString>
#include <functional>

// Sending one notification by e-mail.
namespace vistemar {

// Result codes of SendNtfMail. A notification row records 2 ("sent") for nmrSent and
// 10 plus the code for a refusal of the message itself; see TNtfMailReport for the rest.
enum TNtfMailResult : int {
    nmrSent = 0,
    nmrOpenFailed = 1, // no connection, no or refused greeting, EHLO and HELO refused, TLS failed
    nmrSenderRefused = 2,    // MAIL FROM refused (also after a refused AUTH), or unusable sender
    nmrRecipientRefused = 3, // RCPT TO refused, or unusable recipient
    nmrDataRefused = 4,      // DATA or the message itself refused
    nmrNoSender = 5,
    nmrNoRecipient = 6,
    nmrNoServer = 7,
    nmrNoPort = 8,
    nmrAuthInClear = 9, // the server wants a password and the connection is not encrypted
    nmrNoStartTls = 10, // STARTTLS asked for and not offered by the server
    nmrWithdrawn = 11,  // the caller's Proceed said no before the envelope: nothing was sent
};

// Where an exchange failed, for the words of a report.
enum class TNtfMailStage {
    None,         // before any network activity, or no failure
    Connection,   // no TCP connection
    TlsHandshake, // TLS failed for another reason than trust
    Certificate,  // the server's certificate or host name was not accepted
    Greeting,     // no greeting, or a refused one
    Hello,        // EHLO and HELO
    StartTls,     // STARTTLS not offered or refused
    Auth,         // a password would go in clear
    MailFrom,
    RcptTo,
    Data,
};

// What happened beyond the result code (filled by SendNtfMail when asked for).
struct TNtfMailReport
{
    TNtfMailStage Stage = TNtfMailStage::None;
    int ReplyCode = 0; // the server's reply at that stage; 0: none came
    QString Detail;    // the server's reply line or the socket's words; never a password
    // A failure of the way to the server rather than of the message: no connection, TLS,
    // greeting, EHLO/HELO, a 4xx reply, a time-out, a lost connection, a stop request.
    bool Temporary = false;
    // The whole message was handed over; only the server's acceptance never came back, so
    // it may have been delivered.
    bool DataSent = false;
    bool Stopped = false; // given up after a stop request
};

struct TNtfMailOptions
{
    int TimeoutMs = 60000; // the longest wait of each network step
    // A PEM (or DER) file of CA certificates trusted in addition to the system's store,
    // for sites whose mail server has a certificate of their own CA. Empty: none.
    QString CaFile;
    // The encryption; ByPort: port "25" plain, any other port TLS from the first byte.
    TSmtpTls Tls = TSmtpTls::ByPort;
    // Asked while the exchange waits: once it says yes, the exchange may go on for
    // StopGraceMs more (time for a message that is nearly through), then it is given up.
    // Called on the sending thread. Empty: never.
    std::function<bool()> Stopping;
    int StopGraceMs = 2000;
    // A relay on this computer may take the password over a plain connection: it never
    // leaves the computer. Any other server gets it only over TLS (else nmrAuthInClear).
    bool PlainLoginToLoopback = true;
    // Asked once the session is ready (greeting, EHLO, STARTTLS and AUTH done), before the
    // envelope: false ends the session (QUIT) with nmrWithdrawn, nothing sent. A caller may
    // thus open the session while it still decides whether the message goes. Called on the
    // sending thread, at most once. Empty: the message goes.
    std::function<bool()> Proceed;
};

// The longest one SendNtfMail can take with these options (ten steps' time-outs), enforced
// as a whole.
qint64 NtfMailLongestMs(const TNtfMailOptions& options);

// Sends one message over a connection of its own and returns a TNtfMailResult; `report`
// (when given) says where and how it failed. Runs on the calling thread and needs no event
// loop of its own; blocks for up to the time-out per network step. The server's
// certificate and host name are verified whenever the connection is encrypted; STARTTLS
// that fails never falls back to plain text. The password goes into AUTH only, and over a
// plain connection only to an address of this computer.
int SendNtfMail(const QString& fromEml, const QString& recv, const QString& smtpUsr,
                const QString& smtpPwd, const QString& smtpSrv, const QString& smtpPrt,
                const QString& fromNm, const QString& sbj, const QString& msg,
                const TNtfMailOptions& options = {}, TNtfMailReport* report = nullptr);

// What a result code means, in one line of English (for administrators).
QString NtfMailResultText(int code);
// The result with the stage and the detail of the report ("...: the TLS handshake failed:
// ..."), in one line of English.
QString NtfMailReportText(int code, const TNtfMailReport& report);

} // namespace vistemar
