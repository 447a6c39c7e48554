/*
 * Turns send options into an overall time budget, and result codes and failure stages into
 * one-line English texts for administrators. NtfMailReportText starts from NtfMailResultText, then
 * adds the stage, the server's detail and whether the message may already have been delivered.
 */
#include "NtfMail.h"

#include <algorithm>

namespace vistemar {

// The steps NtfMailLongestMs allows for.
constexpr int kLongestSteps = 10;

// A TimeoutMs of zero or less is raised to 1 first, so the budget is at least 10 ms; the default
// 60000 gives 600000 ms.
qint64 NtfMailLongestMs(const TNtfMailOptions& options)
{
    // Ten steps' time-outs for the whole exchange: a normal one takes ten waits for the
    // server (connection, TLS, greeting, EHLO, AUTH, MAIL, RCPT, DATA, the message, QUIT),
    // each far shorter than its time-out; one that takes longer is given up.
    return qint64(std::max(options.TimeoutMs, 1)) * kLongestSteps;
}

// Codes outside the TNtfMailResult values fall through the switch to "unknown result".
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
    case nmrWithdrawn:
        return QStringLiteral("withdrawn before the envelope; nothing was sent");
    }
    return QStringLiteral("unknown result");
}

QString NtfMailReportText(int code, const TNtfMailReport& report)
{
    QString text = NtfMailResultText(code);
    QString stage;
    // None, Auth and StartTls share one branch. The bare result text is returned when there is no
    // stage, or when the code itself already names the failure (nmrAuthInClear, nmrNoStartTls). A
    // StartTls stage under another code, such as a refused STARTTLS reported as nmrOpenFailed, is
    // named "STARTTLS".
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
    // Code 1 with stage Greeting and detail "554  go away" gives "...; failed at: greeting (554 go
    // away)", with simplified() collapsing the double blank.
    text += QStringLiteral("; failed at: ") + stage;
    if (!report.Detail.isEmpty())
        text += QStringLiteral(" (") + report.Detail.simplified() + u')';
    // Added after the stage text, so an answer lost after the final dot reads as possibly
    // delivered rather than refused.
    if (report.DataSent)
        text += QStringLiteral("; the message was handed over and may have been delivered");
    return text;
}

} // namespace vistemar
