#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The mail of one notification as a single-part MIME message: a UTF-8 text/plain body
// sent 8bit, with header texts outside printable ASCII written as RFC 2047 encoded words.
namespace vistemar {

struct TMimeMessage
{
    QString FromName;    // display name; double quotes become single quotes
    QString FromAddress; // written as given, inside angle brackets
    QString ToAddress;   // the one recipient, inside angle brackets
    QString Subject;
    QString XMailer = QStringLiteral("Vistemar");
    QDateTime Date;       // written with its offset from UTC; invalid: no Date header
    QByteArray MessageId; // without angle brackets; empty: no Message-ID header
    QString Body;         // lines separated by CR, LF or CRLF

    // The whole message as sent after DATA, before dot-stuffing: every line ends in
    // CRLF, header lines stay within 78 characters where the text allows it, and no
    // line break in a header text can start a new header field.
    QByteArray Encode() const;
};

// A fresh message id "<random>@<domain>" without angle brackets, the domain taken from
// the sender address when it is a plain host name.
QByteArray NewMessageId(const QString& senderAddress);

// RFC 5322 date-time, e.g. "Tue, 03 Mar 2026 09:05:00 +0300".
QByteArray MailDate(const QDateTime& moment);

} // namespace vistemar
