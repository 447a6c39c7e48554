#include "NtfSettings.h"

namespace vistemar {

namespace {

const QString kEnable = QStringLiteral("Enable");
const QString kSMTPSrv = QStringLiteral("SMTPSrv");
const QString kSMTPPrt = QStringLiteral("SMTPPrt");
const QString kSMTPTls = QStringLiteral("SMTPTls");
const QString kSMTPUsr = QStringLiteral("SMTPUsr");
const QString kSMTPPwd = QStringLiteral("SMTPPwd");
const QString kFromEml = QStringLiteral("FromEml");
const QString kFromNm = QStringLiteral("FromNm");

QString loadPassword(const TIniStore& cfgIni, const TIniStore& wsIni, const TSealedSecret& secret,
                     bool& foreign)
{
    foreign = false;
    if (wsIni.ValueExists(kNtfSection, kSMTPPwd)) {
        if (std::optional<QString> opened = secret.Open(wsIni.ReadString(kNtfSection, kSMTPPwd)))
            return *opened;
    }
    if (cfgIni.ValueExists(kNtfSection, kSMTPPwd))
        return cfgIni.ReadString(kNtfSection, kSMTPPwd);
    foreign = wsIni.ValueExists(kNtfSection, kSMTPPwd);
    return {};
}

} // namespace

TSmtpSettings TNtfSettings::Smtp() const
{
    TSmtpSettings smtp;
    smtp.FromEml = FromEml;
    smtp.SMTPUsr = SMTPUsr;
    smtp.SMTPPwd = SMTPPwd;
    smtp.SMTPSrv = SMTPSrv;
    smtp.SMTPPrt = QString::number(SMTPPrt);
    smtp.FromNm = FromNm;
    smtp.SMTPTls = SMTPTls;
    // Without a user name nothing logs in, so a password nobody here can open is no loss.
    smtp.SMTPPwdForeign = SMTPPwdForeign && !SMTPUsr.isEmpty();
    return smtp;
}

TNtfSettings LoadNtfSettings(const TIniStore& cfgIni, const TIniStore& wsIni,
                             const TSealedSecret& secret)
{
    TNtfSettings s;
    s.Enable = wsIni.ReadBool(kNtfSection, kEnable, false);
    s.SMTPSrv = cfgIni.ReadString(kNtfSection, kSMTPSrv);
    s.SMTPPrt = cfgIni.ReadInteger(kNtfSection, kSMTPPrt, 25);
    s.SMTPTls = SmtpTlsFromText(cfgIni.ReadString(kNtfSection, kSMTPTls));
    s.SMTPUsr = cfgIni.ReadString(kNtfSection, kSMTPUsr);
    s.SMTPPwd = loadPassword(cfgIni, wsIni, secret, s.SMTPPwdForeign);
    s.FromEml = cfgIni.ReadString(kNtfSection, kFromEml);
    s.FromNm = cfgIni.ReadString(kNtfSection, kFromNm);
    return s;
}

TSmtpSettings LoadSmtpSettings(const TIniStore& cfgIni, const TIniStore& wsIni,
                               const TSealedSecret& secret)
{
    return LoadNtfSettings(cfgIni, wsIni, secret).Smtp();
}

void SaveNtfSettings(const TNtfSettings& settings, TIniStore& cfgIni, TIniStore& wsIni,
                     const TSealedSecret& secret)
{
    // Sealing gives a new text each time: the password is sealed again only when it is not
    // what the store held for this user. Decided before anything is written, as a write to
    // a workstation file reads the file again (TIniFile), and a password that another
    // program stored there meanwhile is not one this caller changed.
    const std::optional<QString> stored = wsIni.ValueExists(kNtfSection, kSMTPPwd)
                                              ? secret.Open(wsIni.ReadString(kNtfSection, kSMTPPwd))
                                              : std::optional<QString>(QString());
    cfgIni.WriteString(kNtfSection, kSMTPSrv, settings.SMTPSrv);
    cfgIni.WriteString(kNtfSection, kSMTPUsr, settings.SMTPUsr);
    cfgIni.WriteString(kNtfSection, kFromEml, settings.FromEml);
    cfgIni.WriteString(kNtfSection, kFromNm, settings.FromNm);
    cfgIni.WriteInteger(kNtfSection, kSMTPPrt, settings.SMTPPrt);
    if (settings.SMTPTls != TSmtpTls::ByPort)
        cfgIni.WriteString(kNtfSection, kSMTPTls, SmtpTlsText(settings.SMTPTls));
    wsIni.WriteBool(kNtfSection, kEnable, settings.Enable);
    // An empty password never replaces one that another user sealed and this user cannot open.
    if (stored ? *stored != settings.SMTPPwd : !settings.SMTPPwd.isEmpty())
        wsIni.WriteString(kNtfSection, kSMTPPwd, secret.Seal(settings.SMTPPwd));
    cfgIni.DeleteKey(kNtfSection, kSMTPPwd);
}

} // namespace vistemar
