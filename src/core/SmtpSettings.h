#pragma once

#include <QString>

namespace vistemar {

// The SMTP settings that a sending run hands to SendNtfMail for each message: the shared
// ones (server, port, user, sender) and the workstation's own password. The port is kept
// as decimal text, as SendNtfMail takes it.
struct TSmtpSettings
{
    QString FromEml;
    QString SMTPUsr;
    QString SMTPPwd;
    QString SMTPSrv;
    QString SMTPPrt = QStringLiteral("25");
    QString FromNm;
};

} // namespace vistemar
