#pragma once

#include "core/IniStore.h"
#include "core/NtfSettings.h"
#include "core/WorkDay.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace vistemar {

class TDM;
class TDMUi;

// The settings window "Настройки": the switch that turns queue processing on at this
// workstation, the SMTP server and sender, the workstation's SMTP password, the four
// notification templates and the salon's working day (always enabled: it is not a part
// of the notifications).
//
// Made at its first use and then kept for the whole run (LoadStartSettings does the
// start-up's part without the window): its switch is what TDM::IsNtfEnabled reports and
// its SMTP fields are the current settings that a sending run reads (TDM::SmtpSettings,
// kept in step on every load and save). The template fields
// edit the current row of tbCfg directly, as data-bound fields do. The values are read and
// written by LoadNtfSettings/SaveNtfSettings; the window only moves them to and from its
// controls. Main thread only.
class TfrmCfg : public QDialog
{
    Q_OBJECT

public:
    // FormCreate: builds the window and loads the settings (LoadCfg(true), LoadSettings),
    // which sets the switch and the tray icon's visibility.
    TfrmCfg(TDM& dm, TDMUi& dmUi, QWidget* parent = nullptr);
    ~TfrmCfg() override;

    QCheckBox* cbNtfEnable;
    QGroupBox* gbSMTP;
    QLabel* lbSMTPSrv;
    QLineEdit* edSMTPSrv;
    QLabel* lbSMTPPrt;
    QSpinBox* edSMTPPrt;
    QLabel* lbSMTPTls;
    QComboBox* cmbSMTPTls; // "Нет", "SSL/TLS", "STARTTLS"; shows what the port means until chosen
    QLabel* lbSMTPUsr;
    QLineEdit* edSMTPUsr;
    QLabel* lbSMTPPwd;
    QLineEdit* edSMTPPwd;
    QLabel* lbFromEml;
    QLineEdit* edFromEml;
    QLabel* lbFromNm;
    QLineEdit* edFromNm;
    // Why the SMTP settings cannot send as they stand: a password sealed by another user of
    // this computer, or a password that would go unencrypted. Hidden when there is nothing.
    QLabel* lbSMTPNote;
    QGroupBox* gbNtfTmpl;
    QLabel* lbToEmlTmpl;
    QLineEdit* edToEmlTmpl;
    QLabel* lbSbjTmpl;
    QLineEdit* edSbjTmpl;
    QLabel* lbMsgRecTmpl;
    QPlainTextEdit* dbmMsgRecTmpl;
    QLabel* lbMsgRmdTmpl;
    QPlainTextEdit* dbmMsgRmdTmpl;
    QGroupBox* gbDay; // the salon's working day, shared by all workstations
    QLabel* lbDayBgn;
    QTimeEdit* edDayBgn;
    QLabel* lbDayEnd;
    QTimeEdit* edDayEnd;
    QLabel* lbSlot;
    QComboBox* cmbSlot;
    QWidget* pnlBtns;
    QPushButton* btOK;

    // Loads afresh from the database and the workstation file, shows the window modally
    // and saves however it was closed (OK, the close box, Escape): SaveSettings, then
    // SaveCfg. Only the values changed in the window are written (the workstation file is
    // read again just before), so what vistemarctl stored meanwhile stays. Returns the
    // dialog result, which callers need not look at. An error of either save propagates
    // after the other has run, the typed values still in the fields.
    int ShowModal();

    // Both groups enabled and the tray icon shown exactly while the switch is on; the data
    // module's IsNtfEnabled follows the switch.
    void cbNtfEnableChange();
    // The fields from CfgIni and the workstation file (with the password opened).
    void LoadSettings();
    // The fields to the workstation file and CfgIni (the password sealed). SaveCfg stores
    // CfgIni in the database.
    void SaveSettings();

    // The values of the fields.
    TNtfSettings Settings() const;
    TWorkDay WorkDay() const;

public Q_SLOTS:
    // However the window is closed, a working day that cannot be used keeps it open with
    // the reason on screen.
    void done(int result) override;

private:
    void FormCreate();
    // The template fields show the current row of tbCfg (empty without one).
    void ShowTemplates();
    // A template field was edited by the user: the row goes into edit mode and takes it.
    void TemplateEdited(const QString& field, const QString& text);
    TIniStore& WsIni();
    // Reads the workstation file again: another program or another user of the computer
    // may have written it since.
    void ReloadWsIni();
    TSealedSecret Secret() const;
    // The encryption field follows the port while nothing is chosen.
    void ShowTls();
    void ShowSmtpNote();

    TDM& m_dm;
    TDMUi& m_dmUi;
    TIniStore m_noWsIni;               // stands in while the program has no workstation file
    bool m_syncingTemplates = false;   // fields and tbCfg are being brought in step
    TSmtpTls m_tls = TSmtpTls::ByPort; // the encryption chosen (stored), or none yet
    bool m_pwdForeign = false;         // the stored password was sealed by another user
};

// The start-up's load of the settings, without the window: tbCfg (as TDM::OpenSharedDataSets
// read it; read when it is not open), then
// the processing switch (TDM::IsNtfEnabled and the tray icon's visibility) and the SMTP
// settings of a sending run, as TfrmCfg::LoadSettings sets them. Main thread only.
void LoadStartSettings(TDM& dm, TDMUi& dmUi);

} // namespace vistemar
