#pragma once

#include <QString>

namespace vistemar {

// How the connection to the SMTP server is encrypted ("Шифрование:").
enum class TSmtpTls {
    ByPort,   // no choice stored: port 25 plain, any other port TLS from the first byte
    None,     // plain; a password is then only sent to a server on this computer
    Ssl,      // TLS from the first byte (port 465)
    StartTls, // plain greeting, then STARTTLS before anything else (port 587)
};

// The stored text of a choice ("none", "ssl", "starttls"; ByPort: empty). Read without
// regard to case; any other text counts as no choice.
QString SmtpTlsText(TSmtpTls tls);
TSmtpTls SmtpTlsFromText(const QString& text);

// The port text without blanks and control characters at either end.
QString TrimSmtpPort(const QString& port);

// What ByPort means for a port: None for "25", Ssl for anything else; other choices stay.
TSmtpTls EffectiveSmtpTls(TSmtpTls tls, const QString& port);

// Whether a server name or address written in the settings is this computer ("localhost",
// 127.0.0.0/8, ::1). The mail layer judges the address it actually reached.
bool IsLoopbackHostName(const QString& host);

// The SMTP settings that a sending run hands to SendNtfMail for each message: the shared
// ones (server, port, encryption, user, sender) and the workstation's own password. The
// port is kept as decimal text, as SendNtfMail takes it.
struct TSmtpSettings
{
    QString FromEml;
    QString SMTPUsr;
    QString SMTPPwd;
    QString SMTPSrv;
    QString SMTPPrt = QStringLiteral("25");
    QString FromNm;
    TSmtpTls SMTPTls = TSmtpTls::ByPort;
    // The workstation holds a password sealed by another user that this user cannot open
    // while a user name is set: nothing may be sent with the empty password instead.
    bool SMTPPwdForeign = false;

    bool operator==(const TSmtpSettings&) const = default;
};

} // namespace vistemar
