#pragma once

#include <QString>

// Sending one notification by e-mail.
namespace vistemar {

// Result codes of SendNtfMail. A notification row records 2 ("sent") for nmrSent and
// 10 plus the code for every other result.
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
};

struct TNtfMailOptions
{
    int TimeoutMs = 60000; // the longest wait of each network step
    // A PEM (or DER) file of CA certificates trusted in addition to the system's store,
    // for sites whose mail server has a certificate of their own CA. Empty: none.
    QString CaFile;
};

// Sends one message over a connection of its own and returns a TNtfMailResult.
// Runs on the calling thread and needs no event loop; blocks for up to the time-out per
// network step. Port "25" (blanks and control characters around it ignored) is plain
// SMTP without STARTTLS; any other port is TLS from the first byte, with the server's
// certificate and host name verified. The password goes into AUTH only.
int SendNtfMail(const QString& fromEml, const QString& recv, const QString& smtpUsr,
                const QString& smtpPwd, const QString& smtpSrv, const QString& smtpPrt,
                const QString& fromNm, const QString& sbj, const QString& msg,
                const TNtfMailOptions& options = {});

// What a result code means, in one line of English (for administrators).
QString NtfMailResultText(int code);

} // namespace vistemar
