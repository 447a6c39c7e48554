/*
 * Edits three groups of settings in one modal dialog: SMTP sending, the working day, and the
 * notification templates. SMTP values and the working day go through LoadNtfSettings,
 * SaveNtfSettings and the work-day functions, using the shared config, the workstation's store and
 * a sealed secret. ShowModal reloads all of them, runs the dialog and then always stores what the
 * fields show. The template fields are bound directly to tbCfg's current row: TemplateEdited
 * writes edits into the row, and ShowTemplates copies row changes back. m_syncingTemplates keeps
 * the two from feeding each other. done refuses to close while the working day is invalid.
 * LoadStartSettings applies the same loaded settings at start-up without the dialog.
 */
#include "frm_Cfg.h"

#include "MessageDlg.h"
#include "data/frm_DM.h"
#include "frm_DMUi.h"
#include "frm_Main.h" // completes the main window pointer that frm_DMUi.h keeps

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

namespace vistemar {

namespace {

// Field names in tbCfg's row, used both to show and to store the four templates.
const QString kToEmlField = QStringLiteral("NtfToEmlTmpl");
const QString kSbjField = QStringLiteral("NtfSbjTmpl");
const QString kMsgRecField = QStringLiteral("MsgRec");
const QString kMsgRmdField = QStringLiteral("MsgRmd");

// The items of "Шифрование:", in order.
constexpr TSmtpTls kTlsItems[] = {TSmtpTls::None, TSmtpTls::Ssl, TSmtpTls::StartTls};

// Besides tying the label to its field, the label's text becomes the field's accessible name.
QLabel* fieldLabel(const QString& name, const QString& text, QWidget* field, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setBuddy(field);
    field->setAccessibleName(text); // a field is known by its label
    return label;
}

// The rows of a group: each label right-aligned in front of its field.
QFormLayout* rightAlignedForm(QWidget* group,
                              std::initializer_list<std::pair<QLabel*, QWidget*>> rows)
{
    auto* form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Fields widen with their group unless their size policy is fixed.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const auto& [label, field] : rows) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->addRow(label, field);
    }
    return form;
}

template<class Edit>
Edit* namedEdit(const QString& name, QWidget* parent)
{
    auto* edit = new Edit(parent);
    edit->setObjectName(name);
    return edit;
}

QTimeEdit* timeEdit(const QString& name, QWidget* parent)
{
    auto* edit = namedEdit<QTimeEdit>(name, parent);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    return edit;
}

QPlainTextEdit* templateMemo(const QString& name, QWidget* parent)
{
    auto* memo = namedEdit<QPlainTextEdit>(name, parent);
    // Template lines keep their breaks as written, and both scroll bars stay visible.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus, as the tab order below needs, instead of inserting a tab character.
    memo->setTabChangesFocus(true);
    return memo;
}

QString fieldText(const TDataSet& dataSet, const QString& field)
{
    // A closed dataset reads as empty text instead of being read.
    return dataSet.Active() ? dataSet.Value(field).toString() : QString();
}

void setTextIfChanged(QLineEdit* edit, const QString& text)
{
    // Setting only a changed text keeps the cursor where the user is typing when the row's own
    // change comes back through ShowTemplates.
    if (edit->text() != text)
        edit->setText(text);
}

void setTextIfChanged(QPlainTextEdit* memo, const QString& text)
{
    if (memo->toPlainText() != text)
        memo->setPlainText(text);
}

// What the loaded settings switch on outside the window.
void applyLoaded(TDM& dm, TDMUi& dmUi, const TNtfSettings& s)
{
    // Shared by start-up and LoadSettings, so both switch the tray icon and the sending the same
    // way.
    dm.SetNtfEnabled(s.Enable);
    dmUi.ti->setVisible(s.Enable);
    dm.SetSmtpSettings(s.Smtp());
}

TSealedSecret secretOf(const TDM& dm)
{
    // The secret is bound to the key file named by the program's files.
    return TSealedSecret(dm.Files().SecretKeyFileName());
}

} // namespace

void LoadStartSettings(TDM& dm, TDMUi& dmUi)
{
    // tbCfg as the shared datasets' opening has just read it: not read twice at start-up.
    dm.LoadCfg(!dm.tbCfg->Active());
    // An empty store stands in when there is no workstation file. It lives until the call below
    // ends, which the reference needs.
    const TIniStore noWsIni;
    const TIniStore& wsIni = dm.Files().WsIni ? *dm.Files().WsIni : noWsIni;
    applyLoaded(dm, dmUi, LoadNtfSettings(*dm.CfgIni, wsIni, secretOf(dm)));
}

TfrmCfg::TfrmCfg(TDM& dm, TDMUi& dmUi, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_dmUi(dmUi)
{
    setObjectName(QStringLiteral("frmCfg"));
    setWindowTitle(QStringLiteral("Настройки"));
    setAccessibleName(windowTitle());
    // A fixed single border with only a close box.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    cbNtfEnable = new QCheckBox(QStringLiteral("Включить обработку уведомлений на этом ПК"), this);
    cbNtfEnable->setObjectName(QStringLiteral("cbNtfEnable"));
    cbNtfEnable->setToolTip(
        QStringLiteral("Включение автоматических уведомлений о смене статуса ремонта"));
    cbNtfEnable->setAccessibleDescription(cbNtfEnable->toolTip());

    // The SMTP group: right-aligned labels in front of their fields.
    gbSMTP = new QGroupBox(QStringLiteral(" SMTP сервер "), this);
    gbSMTP->setObjectName(QStringLiteral("gbSMTP"));
    gbSMTP->setAccessibleName(gbSMTP->title().trimmed());
    edSMTPSrv = namedEdit<QLineEdit>(QStringLiteral("edSMTPSrv"), gbSMTP);
    edSMTPPrt = namedEdit<QSpinBox>(QStringLiteral("edSMTPPrt"), gbSMTP);
    // The whole int range, so the spin box never clamps what the settings hold.
    edSMTPPrt->setRange(INT_MIN, INT_MAX); // any integer is stored as typed
    // Replaced by the stored port as soon as FormCreate loads the settings.
    edSMTPPrt->setValue(25);
    cmbSMTPTls = namedEdit<QComboBox>(QStringLiteral("cmbSMTPTls"), gbSMTP);
    // The item order must match kTlsItems: item i stands for kTlsItems[i].
    cmbSMTPTls->addItems(
        {QStringLiteral("Нет"), QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS")});
    edSMTPUsr = namedEdit<QLineEdit>(QStringLiteral("edSMTPUsr"), gbSMTP);
    edSMTPPwd = namedEdit<QLineEdit>(QStringLiteral("edSMTPPwd"), gbSMTP);
    edSMTPPwd->setEchoMode(QLineEdit::Password);
    // One "*" per character, whatever the style's own mask character is.
    edSMTPPwd->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edFromEml = namedEdit<QLineEdit>(QStringLiteral("edFromEml"), gbSMTP);
    edFromNm = namedEdit<QLineEdit>(QStringLiteral("edFromNm"), gbSMTP);
    lbSMTPSrv =
        fieldLabel(QStringLiteral("lbSMTPSrv"), QStringLiteral("Сервер:"), edSMTPSrv, gbSMTP);
    lbSMTPPrt = fieldLabel(QStringLiteral("lbSMTPPrt"), QStringLiteral("Порт:"), edSMTPPrt, gbSMTP);
    lbSMTPTls =
        fieldLabel(QStringLiteral("lbSMTPTls"), QStringLiteral("Шифрование:"), cmbSMTPTls, gbSMTP);
    lbSMTPUsr =
        fieldLabel(QStringLiteral("lbSMTPUsr"), QStringLiteral("Пользователь:"), edSMTPUsr, gbSMTP);
    lbSMTPPwd =
        fieldLabel(QStringLiteral("lbSMTPPwd"), QStringLiteral("Пароль:"), edSMTPPwd, gbSMTP);
    lbFromEml =
        fieldLabel(QStringLiteral("lbFromEml"), QStringLiteral("Адрес отпр.:"), edFromEml, gbSMTP);
    lbFromNm =
        fieldLabel(QStringLiteral("lbFromNm"), QStringLiteral("Имя отпр.:"), edFromNm, gbSMTP);
    QFormLayout* smtpLayout = rightAlignedForm(gbSMTP, {{lbSMTPSrv, edSMTPSrv},
                                                        {lbSMTPPrt, edSMTPPrt},
                                                        {lbSMTPTls, cmbSMTPTls},
                                                        {lbSMTPUsr, edSMTPUsr},
                                                        {lbSMTPPwd, edSMTPPwd},
                                                        {lbFromEml, edFromEml},
                                                        {lbFromNm, edFromNm}});
    lbSMTPNote = new QLabel(gbSMTP);
    lbSMTPNote->setObjectName(QStringLiteral("lbSMTPNote"));
    lbSMTPNote->setWordWrap(true);
    // The red note stays hidden until ShowSmtpNote has text for it.
    lbSMTPNote->setStyleSheet(QStringLiteral("color: #b00000;"));
    lbSMTPNote->hide();
    // A row of one widget spans both the label and field columns.
    smtpLayout->addRow(lbSMTPNote);

    // The templates: each label above its field.
    gbNtfTmpl = new QGroupBox(QStringLiteral(" Шаблоны уведомлений "), this);
    gbNtfTmpl->setObjectName(QStringLiteral("gbNtfTmpl"));
    gbNtfTmpl->setAccessibleName(gbNtfTmpl->title().trimmed());
    edToEmlTmpl = namedEdit<QLineEdit>(QStringLiteral("edToEmlTmpl"), gbNtfTmpl);
    edToEmlTmpl->setMaxLength(255);
    edSbjTmpl = namedEdit<QLineEdit>(QStringLiteral("edSbjTmpl"), gbNtfTmpl);
    edSbjTmpl->setMaxLength(255);
    dbmMsgRecTmpl = templateMemo(QStringLiteral("dbmMsgRecTmpl"), gbNtfTmpl);
    dbmMsgRmdTmpl = templateMemo(QStringLiteral("dbmMsgRmdTmpl"), gbNtfTmpl);
    lbToEmlTmpl = fieldLabel(QStringLiteral("lbToEmlTmpl"), QStringLiteral("Адрес получателя:"),
                             edToEmlTmpl, gbNtfTmpl);
    lbSbjTmpl = fieldLabel(QStringLiteral("lbSbjTmpl"), QStringLiteral("Тема сообщения:"),
                           edSbjTmpl, gbNtfTmpl);
    lbMsgRecTmpl = fieldLabel(QStringLiteral("lbMsgRecTmpl"), QStringLiteral("Сообщение о записи:"),
                              dbmMsgRecTmpl, gbNtfTmpl);
    lbMsgRmdTmpl = fieldLabel(QStringLiteral("lbMsgRmdTmpl"),
                              QStringLiteral("Напоминание о записи:"), dbmMsgRmdTmpl, gbNtfTmpl);
    auto* tmplLayout = new QVBoxLayout(gbNtfTmpl);
    tmplLayout->setSpacing(2);
    tmplLayout->addWidget(lbToEmlTmpl);
    tmplLayout->addWidget(edToEmlTmpl);
    tmplLayout->addWidget(lbSbjTmpl);
    tmplLayout->addWidget(edSbjTmpl);
    tmplLayout->addWidget(lbMsgRecTmpl);
    // The two memos share the group's spare height equally.
    tmplLayout->addWidget(dbmMsgRecTmpl, 1);
    tmplLayout->addWidget(lbMsgRmdTmpl);
    tmplLayout->addWidget(dbmMsgRmdTmpl, 1);

    // The working day, shared through the database like the SMTP settings.
    gbDay = new QGroupBox(QStringLiteral("Рабочий день"), this);
    gbDay->setObjectName(QStringLiteral("gbDay"));
    gbDay->setAccessibleName(gbDay->title());
    edDayBgn = timeEdit(QStringLiteral("edDayBgn"), gbDay);
    edDayEnd = timeEdit(QStringLiteral("edDayEnd"), gbDay);
    cmbSlot = namedEdit<QComboBox>(QStringLiteral("cmbSlot"), gbDay);
    for (const int slot : {60, 30, 15})
        cmbSlot->addItem(QString::number(slot), slot);
    lbDayBgn =
        fieldLabel(QStringLiteral("lbDayBgn"), QStringLiteral("Начало дня:"), edDayBgn, gbDay);
    lbDayEnd =
        fieldLabel(QStringLiteral("lbDayEnd"), QStringLiteral("Конец дня:"), edDayEnd, gbDay);
    lbSlot =
        fieldLabel(QStringLiteral("lbSlot"), QStringLiteral("Шаг сетки, минут:"), cmbSlot, gbDay);
    rightAlignedForm(gbDay, {{lbDayBgn, edDayBgn}, {lbDayEnd, edDayEnd}, {lbSlot, cmbSlot}});

    // The bottom panel with OK at its right end.
    pnlBtns = new QWidget(this);
    pnlBtns->setObjectName(QStringLiteral("pnlBtns"));
    pnlBtns->setFixedHeight(45);
    btOK = new QPushButton(QStringLiteral("OK"), pnlBtns);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    auto* btnsLayout = new QHBoxLayout(pnlBtns);
    btnsLayout->addStretch(1);
    btnsLayout->addWidget(btOK);

    auto* left = new QVBoxLayout;
    left->addWidget(gbSMTP);
    left->addWidget(gbDay);
    left->addStretch(1);
    auto* groups = new QHBoxLayout;
    // The left column gets two parts of the width and the templates three.
    groups->addLayout(left, 2);
    groups->addWidget(gbNtfTmpl, 3);
    auto* layout = new QVBoxLayout(this);
    // No bottom margin; the fixed 45-pixel panel gives the space under OK.
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addWidget(cbNtfEnable);
    layout->addLayout(groups, 1);
    layout->addWidget(pnlBtns);

    // Tab follows the layout: the switch, the SMTP fields, the working day, the templates, OK.
    QWidget* order[] = {cbNtfEnable, edSMTPSrv,     edSMTPPrt,     cmbSMTPTls,
                        edSMTPUsr,   edSMTPPwd,     edFromEml,     edFromNm,
                        edDayBgn,    edDayEnd,      cmbSlot,       edToEmlTmpl,
                        edSbjTmpl,   dbmMsgRecTmpl, dbmMsgRmdTmpl, btOK};
    // Each widget is chained to the next one: 16 widgets take 15 calls.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // accept goes through the overridden done, which checks the working day first.
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cbNtfEnable, &QCheckBox::toggled, this, &TfrmCfg::cbNtfEnableChange);
    // activated fires only on the user's choice, not on ShowTls's setCurrentIndex. So m_tls keeps
    // what the user chose, while the box may show the effective mode.
    connect(cmbSMTPTls, &QComboBox::activated, this, [this](int index) {
        m_tls = kTlsItems[index];
        ShowSmtpNote();
    });
    // A new port can change the effective mode that the box shows.
    connect(edSMTPPrt, &QSpinBox::valueChanged, this, &TfrmCfg::ShowTls);
    // The note depends on the server, user and password, so it is rebuilt when any of them
    // changes.
    for (QLineEdit* edit : {edSMTPSrv, edSMTPUsr, edSMTPPwd})
        connect(edit, &QLineEdit::textChanged, this, &TfrmCfg::ShowSmtpNote);
    // For the line edits, textEdited fires on user edits only. The memos' textChanged also fires
    // on setPlainText, which the m_syncingTemplates check in TemplateEdited stops.
    connect(edToEmlTmpl, &QLineEdit::textEdited, this,
            [this](const QString& text) { TemplateEdited(kToEmlField, text); });
    connect(edSbjTmpl, &QLineEdit::textEdited, this,
            [this](const QString& text) { TemplateEdited(kSbjField, text); });
    connect(dbmMsgRecTmpl, &QPlainTextEdit::textChanged, this,
            [this] { TemplateEdited(kMsgRecField, dbmMsgRecTmpl->toPlainText()); });
    connect(dbmMsgRmdTmpl, &QPlainTextEdit::textChanged, this,
            [this] { TemplateEdited(kMsgRmdField, dbmMsgRmdTmpl->toPlainText()); });
    // The template fields follow tbCfg: reopened, moved or changed elsewhere.
    TDataSet* cfg = m_dm.tbCfg;
    // tbCfg's reset, current-row and row signals, five in all, repaint the templates.
    connect(cfg, &TDataSet::reset, this, &TfrmCfg::ShowTemplates);
    connect(cfg, &TDataSet::currentChanged, this, &TfrmCfg::ShowTemplates);
    connect(cfg, &TDataSet::rowChanged, this, &TfrmCfg::ShowTemplates);
    connect(cfg, &TDataSet::rowInserted, this, &TfrmCfg::ShowTemplates);
    connect(cfg, &TDataSet::rowRemoved, this, &TfrmCfg::ShowTemplates);

    // The designed size, taller when the groups need it.
    setFixedSize(667, std::max(414, layout->minimumSize().height()));

    // Runs after every connection, so signals that the load sends already reach their handlers.
    FormCreate();
}

TfrmCfg::~TfrmCfg() = default;

void TfrmCfg::FormCreate()
{
    m_dm.LoadCfg(true);
    LoadSettings();
}

int TfrmCfg::ShowModal()
{
    // Reloaded on every opening, so the dialog shows values changed since it was built; the
    // workstation file is reread before LoadSettings reads it.
    m_dm.LoadCfg(true);
    ReloadWsIni();
    LoadSettings();
    cbNtfEnable->setFocus();
    // The result is Accepted or Rejected; the saving below runs either way.
    const int result = exec();
    // However the window was closed, what it shows is stored. The workstation's values do
    // not wait for the database and the database does not wait for them.
    std::exception_ptr settingsError;
    // A failure is held so that SaveCfg still runs. It is then rethrown, which skips the reload
    // below.
    try {
        SaveSettings();
    } catch (...) {
        settingsError = std::current_exception();
    }
    m_dm.SaveCfg();
    if (settingsError)
        std::rethrow_exception(settingsError);
    // The fields and the sending run's settings now show what the file holds, with what
    // another program (vistemarctl) stored there while the window was open.
    ReloadWsIni();
    // Reloading again shows what the stores now hold after the save.
    LoadSettings();
    return result;
}

void TfrmCfg::ReloadWsIni()
{
    // Without a workstation file there is nothing to reread.
    if (m_dm.Files().WsIni)
        m_dm.Files().WsIni->Reload();
}

void TfrmCfg::cbNtfEnableChange()
{
    const bool on = cbNtfEnable->isChecked();
    gbSMTP->setEnabled(on);
    gbNtfTmpl->setEnabled(on);
    // The switch takes effect at once, not only when the dialog closes.
    m_dm.SetNtfEnabled(on);
    m_dmUi.ti->setVisible(on);
}

TIniStore& TfrmCfg::WsIni()
{
    if (m_dm.Files().WsIni)
        return *m_dm.Files().WsIni;
    // The fallback is a member, so the reference outlives the call.
    return m_noWsIni;
}

TSealedSecret TfrmCfg::Secret() const
{
    return secretOf(m_dm);
}

TWorkDay TfrmCfg::WorkDay() const
{
    const auto minutes = [](const QTimeEdit* edit) {
        // Minutes since midnight; for example, 08:30 gives 510.
        return edit->time().hour() * 60 + edit->time().minute();
    };
    TWorkDay day;
    day.BeginMin = minutes(edDayBgn);
    day.EndMin = minutes(edDayEnd);
    day.SlotMin = cmbSlot->currentData().toInt();
    return day;
}

void TfrmCfg::done(int result)
{
    // Every way of closing passes here, including Esc and the close box (reject calls done). An
    // invalid day keeps the dialog open with focus on its beginning.
    const QString error = WorkDayError(WorkDay());
    if (!error.isEmpty()) {
        MessageDlg(this, QMessageBox::Warning, error);
        edDayBgn->setFocus();
        return;
    }
    QDialog::done(result);
}

TNtfSettings TfrmCfg::Settings() const
{
    TNtfSettings s;
    s.Enable = cbNtfEnable->isChecked();
    s.SMTPSrv = edSMTPSrv->text();
    s.SMTPPrt = edSMTPPrt->value();
    s.SMTPTls = m_tls;
    s.SMTPUsr = edSMTPUsr->text();
    s.SMTPPwd = edSMTPPwd->text();
    // The marker survives only while the password field is empty. For example, a foreign password
    // and an empty field give true, while a typed "x" gives false.
    s.SMTPPwdForeign = m_pwdForeign && s.SMTPPwd.isEmpty();
    s.FromEml = edFromEml->text();
    s.FromNm = edFromNm->text();
    return s;
}

void TfrmCfg::LoadSettings()
{
    const TNtfSettings s = LoadNtfSettings(*m_dm.CfgIni, WsIni(), Secret());
    edSMTPSrv->setText(s.SMTPSrv);
    // setValue may already call ShowTls through valueChanged, but with the old m_tls. If the value
    // is unchanged it does not call it at all. The explicit ShowTls below, after m_tls is set,
    // covers both cases.
    edSMTPPrt->setValue(s.SMTPPrt);
    edSMTPUsr->setText(s.SMTPUsr);
    edSMTPPwd->setText(s.SMTPPwd);
    edFromEml->setText(s.FromEml);
    edFromNm->setText(s.FromNm);
    m_tls = s.SMTPTls;
    m_pwdForeign = s.SMTPPwdForeign;
    ShowTls();
    {
        // Blocked so cbNtfEnableChange does not run; applyLoaded below does the same work.
        const QSignalBlocker blocker(cbNtfEnable);
        cbNtfEnable->setChecked(s.Enable);
    }
    gbSMTP->setEnabled(s.Enable);
    gbNtfTmpl->setEnabled(s.Enable);
    applyLoaded(m_dm, m_dmUi, s);

    const TWorkDay day = LoadWorkDay(*m_dm.CfgIni);
    // Minutes back to a time: 510 becomes 08:30.
    edDayBgn->setTime(QTime(0, 0).addSecs(day.BeginMin * 60));
    edDayEnd->setTime(QTime(0, 0).addSecs(day.EndMin * 60));
    cmbSlot->setCurrentIndex(cmbSlot->findData(day.SlotMin));
}

void TfrmCfg::SaveSettings()
{
    // Commits text still being typed into the spin box's value before Settings reads it.
    edSMTPPrt->interpretText(); // a number still being typed counts
    const TNtfSettings s = Settings();
    // The SMTP settings take effect before they are written to the stores.
    m_dm.SetSmtpSettings(s.Smtp());
    SaveNtfSettings(s, *m_dm.CfgIni, WsIni(), Secret());
    // A day that cannot be used never gets here through the window (done); the one read
    // stays then.
    const TWorkDay day = WorkDay();
    // The day is written only when it is valid and differs from the one stored.
    if (WorkDayError(day).isEmpty() && day != LoadWorkDay(*m_dm.CfgIni))
        SaveWorkDay(day, *m_dm.CfgIni);
}

void TfrmCfg::ShowTls()
{
    // The port is passed as text.
    const TSmtpTls shown = EffectiveSmtpTls(m_tls, QString::number(edSMTPPrt->value()));
    // If no item matches, the box keeps its current index.
    for (int i = 0; i < int(std::size(kTlsItems)); ++i)
        if (kTlsItems[i] == shown)
            cmbSMTPTls->setCurrentIndex(i);
    // The note reads the box, so it follows the mode just shown.
    ShowSmtpNote();
}

void TfrmCfg::ShowSmtpNote()
{
    QStringList notes;
    // Either a user or a password counts as logging in.
    const bool login = !edSMTPUsr->text().isEmpty() || !edSMTPPwd->text().isEmpty();
    // The foreign-password note appears only while the password is empty and a user is set.
    if (m_pwdForeign && edSMTPPwd->text().isEmpty() && !edSMTPUsr->text().isEmpty())
        notes << QStringLiteral("Пароль сохранил другой пользователь этого компьютера, и "
                                "открыть его можно только под его учётной записью. Введите "
                                "пароль ещё раз.");
    // Uses the mode shown in the box, which is the effective one, not m_tls.
    if (login && kTlsItems[cmbSMTPTls->currentIndex()] == TSmtpTls::None &&
        !IsLoopbackHostName(edSMTPSrv->text()))
        notes << QStringLiteral("Без шифрования пароль не отправляется (только серверу на этом "
                                "компьютере): выберите «SSL/TLS» или «STARTTLS».");
    const QString text = notes.join(u'\n');
    lbSMTPNote->setText(text);
    lbSMTPNote->setAccessibleName(text);
    lbSMTPNote->setVisible(!text.isEmpty());
    // The password field's accessible description carries the first note, or nothing.
    edSMTPPwd->setAccessibleDescription(notes.isEmpty() ? QString() : notes.first());
}

void TfrmCfg::ShowTemplates()
{
    // Returns while a template is being written into tbCfg or while the fields are being set here.
    if (m_syncingTemplates)
        return;
    const TDataSet& cfg = *m_dm.tbCfg;
    // Restores false when the scope ends, on every path out.
    const QScopedValueRollback syncing(m_syncingTemplates, true);
    setTextIfChanged(edToEmlTmpl, fieldText(cfg, kToEmlField));
    setTextIfChanged(edSbjTmpl, fieldText(cfg, kSbjField));
    setTextIfChanged(dbmMsgRecTmpl, fieldText(cfg, kMsgRecField));
    setTextIfChanged(dbmMsgRmdTmpl, fieldText(cfg, kMsgRmdField));
}

void TfrmCfg::TemplateEdited(const QString& field, const QString& text)
{
    TDataSet& cfg = *m_dm.tbCfg;
    // With tbCfg closed, edits stay in the fields only.
    if (m_syncingTemplates || !cfg.Active())
        return;
    // The fields already show what the row is about to hold: no echo back into them.
    const QScopedValueRollback syncing(m_syncingTemplates, true);
    // Puts the row in edit mode before the value is set.
    cfg.Edit(); // on an empty table: its first row
    cfg.SetValue(field, text);
}

} // namespace vistemar
