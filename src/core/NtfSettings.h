#pragma once

#include "IniStore.h"
#include "SealedSecret.h"
#include "SmtpSettings.h"

#include <QString>

namespace vistemar {

// The notification settings of a workstation as plain values, and where they are kept:
//   - "Enable" (processing switched on here) in the workstation file, section "Ntf";
//   - the SMTP server, port, encryption, user and the sender in the shared settings text
//     (CfgIni), section "Ntf";
//   - the SMTP password in the workstation file, sealed for the user (TSealedSecret).
// The settings window shows these values; the command-line tools read them without a
// window. Every other section and key of either store is left as it is.
struct TNtfSettings
{
    bool Enable = false;
    QString SMTPSrv;
    int SMTPPrt = 25;
    TSmtpTls SMTPTls = TSmtpTls::ByPort; // "SMTPTls"; absent: follows the port
    QString SMTPUsr;
    QString SMTPPwd;
    // The workstation's sealed password was sealed by another user (SMTPPwd is then empty).
    bool SMTPPwdForeign = false;
    QString FromEml;
    QString FromNm;

    // The settings a sending run hands to the mail layer (the port as decimal text).
    TSmtpSettings Smtp() const;
};

inline const QString kNtfSection = QStringLiteral("Ntf");

// Reads the settings. The password is the workstation's sealed value when it opens; else
// the plain "SMTPPwd" that older databases keep in the shared text; else empty, with
// SMTPPwdForeign set when a sealed value is there that this user cannot open.
TNtfSettings LoadNtfSettings(const TIniStore& cfgIni, const TIniStore& wsIni,
                             const TSealedSecret& secret);

// The SMTP part of LoadNtfSettings.
TSmtpSettings LoadSmtpSettings(const TIniStore& cfgIni, const TIniStore& wsIni,
                               const TSealedSecret& secret);

// Writes the settings: "Enable" and the shared values first ("SMTPTls" only when chosen),
// then the password sealed into the workstation file; only once that is written is a plain
// password removed from the shared text. A value the stores already hold is not written
// again: a password equal to the one the workstation store held for this user when the call
// began is not sealed afresh, so a password stored meanwhile by another program stays, and an
// empty password never replaces one that another user sealed and this user cannot open.
// Throws EFileError when the workstation file or the key cannot be written; the values
// written before the failure stay written.
void SaveNtfSettings(const TNtfSettings& settings, TIniStore& cfgIni, TIniStore& wsIni,
                     const TSealedSecret& secret);

} // namespace vistemar
