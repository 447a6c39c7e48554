// The settings window on the offscreen platform over a real database and real settings
// files: first start, round trips through the window and a restart, the sealed password,
// the processing switch with the settings command, and the controls' names.

#include "TestEnv.h"
#include "core/NtfQueue.h"
#include "core/NtfSettings.h"
#include "data/Connection.h"
#include "data/Schema.h"
#include "data/frm_DM.h"
#include "ui/frm_Cfg.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

using namespace vistemar;

namespace {

// Section name used in two places: as the "[Ntf]" section of the shared settings text in tbCfg and
// as the section of the workstation ini file, where the tests write Enable and the sealed SMTPPwd
// directly.
const QString kNtf = QStringLiteral("Ntf");

// A fresh database with the schema; `cfg` replaces the shared settings text, and without a
// configuration row (`withRow` false) the table is empty.
QString makeDatabase(const QString& dir, const QString& cfg, bool withRow = true)
{
    // Workstation derives the same path from the folder, so a Workstation built on `dir` opens
    // exactly this file.
    const QString db = dir + QStringLiteral("/Vistemar.mdb");
    TConnection c;
    c.CreateSQLite(db);
    Schema::Create(c);
    if (!withRow) {
        // Leaves tbCfg with no row at all, so the window must create one when it saves
        // (firstStartOnAnEmptyTable expects a count of 1 afterwards).
        c.Execute(QStringLiteral("DELETE * FROM tbCfg;"));
    } else {
        TParams p;
        p.Set(QStringLiteral("Cfg"), cfg);
        // Without a WHERE this sets the text of every row present; with `cfg` empty the row exists
        // but holds empty text, which differs from the empty-table case.
        c.Execute(QStringLiteral("UPDATE tbCfg SET Cfg = :Cfg;"), p);
    }
    return db;
}

QString sharedText(const QString& db)
{
    // Opens its own connection on the file, so what it reads is what was stored, independent of
    // any Workstation's cached datasets.
    TConnection c;
    c.ConnectSQLite(db);
    QSqlQuery q = c.Execute(QStringLiteral("SELECT Cfg FROM tbCfg;"));
    // The "<no row>" marker makes a missing row visible in a failure message and keeps it distinct
    // from an empty text.
    return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
}

// One start of the program on a workstation folder: the data module, its display part and
// (unless `withWindow` is false) the settings window, which loads the settings.
struct Workstation
{
    // Holds the paths every other member is built from; it must outlive dm, which is given it in
    // the constructor.
    TAppFiles files;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDMUi> ui;
    std::unique_ptr<TfrmCfg> frmCfg;

    explicit Workstation(const QString& dir, const QString& userDir = {}, bool withWindow = true)
    {
        // The folder layout matches makeDatabase and the tests that write "cfg/" + kIniFileName by
        // hand before a Workstation is made.
        files.DBFileName = dir + QStringLiteral("/Vistemar.mdb");
        files.CfgDir = dir + QStringLiteral("/cfg/");
        // A different `userDir` stands for another user of the same computer: CfgDir, and so the
        // ini file, stays shared, while only UserCfgDir changes, which is where the tests look for
        // a different key.
        files.UserCfgDir =
            (userDir.isEmpty() ? dir + QStringLiteral("/user") : userDir) + QLatin1Char('/');
        // The ini file is under CfgDir, not UserCfgDir, so two Workstations on one folder read and
        // write the same Enable and SMTPPwd values.
        files.WsIni = std::make_unique<TIniFile>(files.CfgDir + kIniFileName);
        dm = std::make_unique<TDM>(files);
        ui = std::make_unique<TDMUi>(*dm);
        // The connection must exist before the shared datasets open; LoadStartSettings later
        // relies on tbCfg already being read here.
        dm->ConnectDB();
        dm->OpenSharedDataSets();
        if (withWindow)
            frmCfg = std::make_unique<TfrmCfg>(*dm, *ui);
    }
    ~Workstation()
    {
        // Torn down in the reverse order of construction, since the window refers to the display
        // part and the data module, and the display part to the data module.
        frmCfg.reset();
        ui.reset();
        dm.reset();
    }
};

// Shows the window modally and runs `inside` while it is open; `inside` closes it.
void whileOpen(const std::function<void()>& inside, const std::function<void()>& open)
{
    // A zero-delay timer only fires once an event loop runs, so `inside` runs within the modal
    // loop that `open` enters; if `inside` does not close the window, `open` never returns and the
    // test hangs.
    QTimer::singleShot(0, inside);
    open();
}

// Types the text as a person does, key by key (also letters that no Latin key carries).
void typeText(QWidget* widget, const QString& text)
{
    // Each character goes as its own key click carrying the text, with Key_unknown as the key
    // code, so Cyrillic letters arrive as typed input and per-key handlers run as with a real
    // keyboard.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Every file under the folder whose bytes contain the text.
QStringList filesContaining(const QString& dir, const QString& text)
{
    QStringList found;
    // Hidden files and subfolders are included so the key folder and any dot-files are searched as
    // well as the database and ini files.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // Matches the UTF-8 bytes of the text; a file that cannot be opened is skipped rather than
        // failing the search.
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
            found << f.fileName();
    }
    return found;
}

QString accessibleName(QObject* o)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    // An object with no accessible interface gives an empty name, so a comparison fails instead of
    // dereferencing null.
    return iface ? iface->text(QAccessible::Name) : QString();
}

} // namespace

class TestCfg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartOnAnEmptyTable();
    void startUpLoadsTheSettingsWithoutTheWindow_data();
    void startUpLoadsTheSettingsWithoutTheWindow();
    void settingsSurviveARestart_data();
    void settingsSurviveARestart();
    void passwordOfAnotherUserIsAbsent();
    void closedConnectionStoresOnlyTheWorkstationValues();
    void switchOffDisablesGroupsHidesTheIconAndStopsTheCountdown();
    void settingsCommandKeepsARunningCountdown_data();
    void settingsCommandKeepsARunningCountdown();
    void controlsAreNamedAndBehaveAsADialog();
    void encryptionFollowsThePortUntilChosen();
    void passwordOfAnotherUserIsSaidAndKept();
    void passwordInClearIsSaid_data();
    void passwordInClearIsSaid();
};

void TestCfg::firstStartOnAnEmptyTable()
{
    const QString dir = test::NewCaseDir(QStringLiteral("first"));
    const QString db = makeDatabase(dir, {}, /*withRow=*/false);
    Workstation ws(dir);
    TfrmCfg& f = *ws.frmCfg;
    // With no row and no ini file everything starts off: switch unchecked, processing off, tray
    // icon hidden, all text fields empty.
    QVERIFY(!f.cbNtfEnable->isChecked());
    QVERIFY(!ws.dm->IsNtfEnabled());
    QVERIFY(!ws.ui->ti->isVisible());
    for (QLineEdit* e : {f.edSMTPSrv, f.edSMTPUsr, f.edSMTPPwd, f.edFromEml, f.edFromNm,
                         f.edToEmlTmpl, f.edSbjTmpl})
        QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
    QVERIFY(f.dbmMsgRecTmpl->toPlainText().isEmpty());
    // The port field shows 25 by default, and the data module reports the same default as text.
    QCOMPARE(f.edSMTPPrt->value(), 25);
    QCOMPARE(ws.dm->SmtpSettings().SMTPPrt, QStringLiteral("25"));

    // Switched on, a subject typed into the empty table, closed with the close box.
    whileOpen(
        [&] {
            // Space on the focused check box toggles it as a keyboard user would, which also runs
            // its toggle handlers.
            QTest::keyClick(f.cbNtfEnable, Qt::Key_Space);
            typeText(f.edSbjTmpl, QStringLiteral("Запись"));
            // Closed with the close box rather than OK, yet the checks below expect the values
            // stored, so closing this way also saves.
            f.close();
        },
        [&] { f.ShowModal(); });
    const QString text = sharedText(db);
    // SMTPPrt=25 is written although the port was never touched, so the default is stored along
    // with the typed subject.
    QVERIFY2(text.contains(QStringLiteral("[Ntf]")) && text.contains(QStringLiteral("SMTPPrt=25")),
             qPrintable(text));
    QCOMPARE(ws.dm->tbCfg->RecordCount(), 1);
    QCOMPARE(ws.dm->tbCfg->Value(QStringLiteral("NtfSbjTmpl")).toString(),
             QStringLiteral("Запись"));
    QVERIFY(ws.dm->IsNtfEnabled());
}

void TestCfg::startUpLoadsTheSettingsWithoutTheWindow_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("processing on") << true;
    QTest::newRow("processing off") << false;
}

// Start-up reads the settings without making the settings window: the switch, the tray
// icon and a sending run's SMTP settings (the password opened) are known before the main
// window shows; the window is made by the first settings command and shows the same.
void TestCfg::startUpLoadsTheSettingsWithoutTheWindow()
{
    QFETCH(bool, on);
    const QString dir = test::NewCaseDir(QStringLiteral("startup"));
    makeDatabase(dir, QStringLiteral("[Ntf]\nSMTPSrv=smtp.example.org\nSMTPPrt=587\n"));
    Workstation ws(dir, {}, /*withWindow=*/false);
    // Written before LoadStartSettings because, with withWindow false, nothing has read the ini
    // yet.
    ws.files.WsIni->WriteBool(kNtf, QStringLiteral("Enable"), on);
    ws.files.WsIni->WriteString(
        kNtf, QStringLiteral("SMTPPwd"),
        TSealedSecret(ws.files.SecretKeyFileName()).Seal(QStringLiteral("pw-77")));

    // The settings come from tbCfg as the shared datasets' opening read it: no statement.
    QSignalSpy statements(ws.dm->DB, &TConnection::busyChanged);
    LoadStartSettings(*ws.dm, *ws.ui);
    QCOMPARE(statements.count(), 0);
    QCOMPARE(ws.dm->IsNtfEnabled(), on);
    QCOMPARE(ws.ui->ti->isVisible(), on);
    QCOMPARE(ws.dm->SmtpSettings().SMTPSrv, QStringLiteral("smtp.example.org"));
    QCOMPARE(ws.dm->SmtpSettings().SMTPPrt, QStringLiteral("587"));
    // The sealed password is opened at start-up, so a sending run gets it in clear without the
    // window ever existing.
    QCOMPARE(ws.dm->SmtpSettings().SMTPPwd, QStringLiteral("pw-77"));

    TfrmMain main(*ws.dm, *ws.ui);
    // Constructing the main window does not create the settings window; only the first settings
    // command does.
    QVERIFY(!main.findChild<TfrmCfg*>());
    // Starts as the opposite of the expected value so the comparison fails if the timer callback
    // never ran.
    bool shownOn = !on;
    QString shownSrv;
    whileOpen(
        [&] {
            // The window is made by the command, so the only way to reach it here is as the active
            // modal widget.
            auto* f = qobject_cast<TfrmCfg*>(QApplication::activeModalWidget());
            QVERIFY(f);
            shownOn = f->cbNtfEnable->isChecked();
            shownSrv = f->edSMTPSrv->text();
            QTest::mouseClick(f->btOK, Qt::LeftButton);
        },
        [&] { main.tbCfg->click(); });
    QCOMPARE(shownOn, on);
    QCOMPARE(shownSrv, QStringLiteral("smtp.example.org"));
    QCOMPARE(main.findChildren<TfrmCfg*>().size(), 1);
    // The one instance made by the command is what CfgForm returns, so a second command would
    // reuse it rather than make another.
    QCOMPARE(main.CfgForm(), main.findChild<TfrmCfg*>()); // kept for the next command
    QCOMPARE(ws.dm->IsNtfEnabled(), on);
}

void TestCfg::settingsSurviveARestart_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<int>("port");
    // Port 0 and -1 are accepted as typed because the port field spans the whole int range
    // (checked in controlsAreNamedAndBehaveAsADialog).
    QTest::newRow("OK, port 0") << false << 0;
    QTest::newRow("close box, port -1") << true << -1;
    QTest::newRow("OK, port 465") << false << 465;
}

void TestCfg::settingsSurviveARestart()
{
    QFETCH(bool, closeBox);
    QFETCH(int, port);
    const QString dir = test::NewCaseDir(QStringLiteral("restart"));
    // A plain password in the shared text, as older databases stored it; the window must show it
    // and then move it out.
    const QString legacy = QStringLiteral("старый-пароль-77");
    const QString db =
        makeDatabase(dir, QStringLiteral("[Ntf]\nSMTPSrv=old.example.org\nSMTPPwd=") + legacy +
                              QStringLiteral("\n[Extra]\nKey=kept\n"));
    const QString password = QStringLiteral("Пароль-секрет-42");
    {
        Workstation ws(dir);
        TfrmCfg& f = *ws.frmCfg;
        QCOMPARE(f.edSMTPPwd->text(), legacy); // the plain password of older databases
        QCOMPARE(ws.dm->SmtpSettings().SMTPPwd, legacy);
        whileOpen(
            [&] {
                QTest::keyClick(f.cbNtfEnable, Qt::Key_Space);
                f.edSMTPSrv->clear();
                typeText(f.edSMTPSrv, QStringLiteral("smtp.example.org"));
                // Selecting first makes the typed number replace the shown value instead of being
                // appended to it, e.g. "25" plus "465" would give 25465.
                f.edSMTPPrt->selectAll();
                typeText(f.edSMTPPrt, QString::number(port));
                typeText(f.edSMTPUsr, QStringLiteral("salon"));
                f.edSMTPPwd->clear();
                typeText(f.edSMTPPwd, password);
                typeText(f.edFromEml, QStringLiteral("salon@example.org"));
                typeText(f.edFromNm, QStringLiteral("Салон"));
                f.dbmMsgRecTmpl->selectAll();
                typeText(f.dbmMsgRecTmpl, QStringLiteral("Ждём, [clntnm]"));
                if (closeBox)
                    f.close();
                else
                    QTest::mouseClick(f.btOK, Qt::LeftButton);
            },
            [&] { f.ShowModal(); });
        // Rejected with the close box and Accepted with OK, yet both paths apply the password and
        // port checked next.
        QCOMPARE(f.result(), closeBox ? int(QDialog::Rejected) : int(QDialog::Accepted));
        QCOMPARE(ws.dm->SmtpSettings().SMTPPwd, password);
        QCOMPARE(ws.dm->SmtpSettings().SMTPPrt, QString::number(port));
    }
    // Nowhere in clear: not in the database, the workstation file or the key folder; the
    // legacy password is gone from the shared text and from the database file.
    QCOMPARE(filesContaining(dir, password), QStringList());
    QCOMPARE(filesContaining(dir, legacy), QStringList());
    const QString text = sharedText(db);
    QVERIFY2(text.contains(QStringLiteral("[Extra]\nKey=kept")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("SMTPPwd")), qPrintable(text));

    // A new Workstation on the same folder reads everything back from the database and the ini
    // file, standing for a restart.
    Workstation again(dir);
    TfrmCfg& f = *again.frmCfg;
    QVERIFY(f.cbNtfEnable->isChecked());
    QVERIFY(again.ui->ti->isVisible());
    QCOMPARE(f.edSMTPSrv->text(), QStringLiteral("smtp.example.org"));
    QCOMPARE(f.edSMTPPrt->value(), port);
    QCOMPARE(f.edSMTPUsr->text(), QStringLiteral("salon"));
    QCOMPARE(f.edSMTPPwd->text(), password);
    QCOMPARE(f.edFromEml->text(), QStringLiteral("salon@example.org"));
    QCOMPARE(f.edFromNm->text(), QStringLiteral("Салон"));
    QCOMPARE(f.dbmMsgRecTmpl->toPlainText(), QStringLiteral("Ждём, [clntnm]"));
    const TSmtpSettings smtp = again.dm->SmtpSettings();
    QCOMPARE(smtp.SMTPSrv, QStringLiteral("smtp.example.org"));
    QCOMPARE(smtp.SMTPPwd, password);
    QCOMPARE(smtp.FromNm, QStringLiteral("Салон"));
}

void TestCfg::passwordOfAnotherUserIsAbsent()
{
    const QString dir = test::NewCaseDir(QStringLiteral("otheruser"));
    makeDatabase(dir, QStringLiteral("[Ntf]\nSMTPPwd=shared-legacy\n"));
    // Another user saved a password sealed with that user's key; the shared text still has
    // the plain one because the save happens outside the database here.
    {
        // A separate user folder gives this Workstation its own key while sharing the ini file
        // with `me` below.
        Workstation other(dir, dir + QStringLiteral("/other-user"));
        const TSealedSecret otherKey(other.files.SecretKeyFileName());
        other.files.WsIni->WriteString(kNtf, QStringLiteral("SMTPPwd"),
                                       otherKey.Seal(QStringLiteral("of-the-other-user")));
    }
    Workstation me(dir);
    // The other user's sealed value cannot be opened with this user's key, so the plain shared
    // password is shown in its place.
    QCOMPARE(me.frmCfg->edSMTPPwd->text(), QStringLiteral("shared-legacy"));
    // A damaged sealed value reads as absent just the same.
    me.files.WsIni->WriteString(kNtf, QStringLiteral("SMTPPwd"),
                                QStringLiteral("bm90IHNlYWxlZA=="));
    // Both the data module and the window reload, so the damaged value is judged by the same
    // reading path as at start-up.
    me.dm->LoadCfg(true);
    me.frmCfg->LoadSettings();
    QCOMPARE(me.frmCfg->edSMTPPwd->text(), QStringLiteral("shared-legacy"));
}

void TestCfg::closedConnectionStoresOnlyTheWorkstationValues()
{
    const QString dir = test::NewCaseDir(QStringLiteral("closed"));
    const QString db = makeDatabase(dir, QStringLiteral("[Ntf]\nSMTPSrv=kept.example.org\n"));
    Workstation ws(dir);
    TfrmCfg& f = *ws.frmCfg;
    whileOpen(
        [&] {
            QTest::keyClick(f.cbNtfEnable, Qt::Key_Space);
            f.edSMTPSrv->setText(QStringLiteral("lost.example.org"));
            f.edSMTPPwd->setText(QStringLiteral("pw"));
            // Disconnecting while the window is open makes the save on close find no database.
            ws.dm->DB->Disconnect();
            f.close();
        },
        [&] { f.ShowModal(); });
    // The shared text is byte for byte what makeDatabase stored: neither the new server nor the
    // switch reached the database.
    QCOMPARE(sharedText(db), QStringLiteral("[Ntf]\nSMTPSrv=kept.example.org\n"));
    TIniFile wsIni(ws.files.WsIni->FileName());
    QVERIFY(wsIni.ReadBool(kNtf, QStringLiteral("Enable"), false));
    // Open gives an optional; a value sealed with this workstation's key opens back to the typed
    // "pw".
    QCOMPARE(TSealedSecret(ws.files.SecretKeyFileName())
                 .Open(wsIni.ReadString(kNtf, QStringLiteral("SMTPPwd"))),
             std::optional<QString>(QStringLiteral("pw")));
}

void TestCfg::switchOffDisablesGroupsHidesTheIconAndStopsTheCountdown()
{
    const QString dir = test::NewCaseDir(QStringLiteral("switch"));
    makeDatabase(dir, {});
    {
        TIniFile wsIni(dir + QStringLiteral("/cfg/") + kIniFileName);
        // A free-form value rather than a plain boolean, to show how the switch is read from the
        // ini file.
        wsIni.WriteString(kNtf, QStringLiteral("Enable"), QStringLiteral("1 (on)"));
    }
    auto ws = std::make_unique<Workstation>(dir);
    TfrmCfg& f = *ws->frmCfg;
    QVERIFY(f.cbNtfEnable->isChecked()); // a value beginning with 1
    QVERIFY(f.gbSMTP->isEnabled() && f.gbNtfTmpl->isEnabled());
    QVERIFY(ws->ui->ti->isVisible());

    // The main window goes before the data module it uses.
    auto main = std::make_unique<TfrmMain>(*ws->dm, *ws->ui);
    // The main window is given this existing form, so its settings command shows it instead of
    // making a new one.
    main->SetCfgForm(&f);
    bool groupsOffWhileOpen = false;
    bool iconHiddenWhileOpen = false;
    QString labelWhileOpen;
    whileOpen(
        [&] {
            // Read right after the window opened: while settings are open the countdown label says
            // processing is stopped.
            labelWhileOpen = ws->dm->NtfTimerText();
            QTest::keyClick(f.cbNtfEnable, Qt::Key_Space);
            // Unchecking disables both groups and, with them, the controls inside, checked on one
            // field of each group.
            groupsOffWhileOpen = !f.gbSMTP->isEnabled() && !f.gbNtfTmpl->isEnabled() &&
                                 !f.edSMTPSrv->isEnabled() && !f.dbmMsgRmdTmpl->isEnabled();
            iconHiddenWhileOpen = !ws->ui->ti->isVisible();
            QTest::mouseClick(f.btOK, Qt::LeftButton);
        },
        [&] { main->tbCfg->click(); });
    QCOMPARE(labelWhileOpen, QStringLiteral("Обработка очереди сообщений остановлена"));
    QVERIFY(groupsOffWhileOpen);
    QVERIFY(iconHiddenWhileOpen);
    QVERIFY(!ws->dm->IsNtfEnabled());
    // After OK with the switch off the label changes from "stopped" to "disabled" and the send
    // timer is no longer running.
    QCOMPARE(ws->dm->NtfTimerText(), QStringLiteral("Отправка сообщений отключена"));
    QVERIFY(!ws->dm->tmrSenfNtf->isActive());

    main.reset();
    ws.reset();
    // The off state was written to the ini file, so a restart starts with processing off and the
    // icon hidden.
    Workstation again(dir);
    QVERIFY(!again.frmCfg->cbNtfEnable->isChecked());
    QVERIFY(!again.frmCfg->gbSMTP->isEnabled());
    QVERIFY(!again.ui->ti->isVisible());
    QVERIFY(!again.dm->IsNtfEnabled());
}

void TestCfg::settingsCommandKeepsARunningCountdown_data()
{
    QTest::addColumn<bool>("onBefore");
    QTest::newRow("on before: the countdown goes on") << true;
    QTest::newRow("switched on in the window: a full countdown") << false;
}

void TestCfg::settingsCommandKeepsARunningCountdown()
{
    QFETCH(bool, onBefore);
    const QString dir = test::NewCaseDir(QStringLiteral("countdown"));
    makeDatabase(dir, {});
    {
        TIniFile wsIni(dir + QStringLiteral("/cfg/") + kIniFileName);
        wsIni.WriteBool(kNtf, QStringLiteral("Enable"), onBefore);
    }
    Workstation ws(dir);
    TDM& dm = *ws.dm;
    TfrmMain main(dm, *ws.ui);
    main.SetCfgForm(ws.frmCfg.get());
    // The full countdown in milliseconds; with an interval of 60 seconds it is 60000, and after
    // the one tick shown on closing 59000 remains.
    qint64 expected = dm.NtfInterval() * 1000;
    if (onBefore) {
        // Shown, then counted down for a while, as the main window's timer does.
        dm.RestartNtfTimer(true);
        // Five ticks of the timer handler, called directly, move the countdown below the full
        // interval so a restart of it would be noticed.
        for (int i = 0; i < 5; ++i)
            dm.tmrSenfNtfTimer();
        QVERIFY(dm.tmrSenfNtf->isActive());
        // With processing already on, the expected value is wherever the countdown stands now, not
        // the full interval.
        expected = dm.NtfCountdown();
    }
    whileOpen(
        [&] {
            if (!onBefore)
                QTest::keyClick(ws.frmCfg->cbNtfEnable, Qt::Key_Space);
            QTest::mouseClick(ws.frmCfg->btOK, Qt::LeftButton);
        },
        [&] { main.tbCfg->click(); });
    // Opening the settings does not put the next queue run off; switching processing on
    // starts the whole countdown. Either way one tick was shown at once.
    QVERIFY(dm.IsNtfEnabled());
    QVERIFY(dm.tmrSenfNtf->isActive());
    QCOMPARE(dm.NtfTimerText(),
             QStringLiteral("Обработка очереди сообщений через ") + NtfCountdownText(expected));
    // Exactly one second less than `expected`, so closing the window showed one tick and did not
    // reset a running countdown.
    QCOMPARE(dm.NtfCountdown(), expected - 1000);
}

void TestCfg::controlsAreNamedAndBehaveAsADialog()
{
    const QString dir = test::NewCaseDir(QStringLiteral("names"));
    makeDatabase(dir, QStringLiteral("[Ntf]\nSMTPPwd=abc\n"));
    Workstation ws(dir);
    TfrmCfg& f = *ws.frmCfg;
    QCOMPARE(f.windowTitle(), QStringLiteral("Настройки"));
    // The width is fixed, while the height is only bounded from below.
    QCOMPARE(f.width(), 667);
    QVERIFY(f.height() >= 414); // taller when its groups need the room
    QCOMPARE(f.pnlBtns->height(), 45);
    // The whole int range, so values like 0 or -1 typed in settingsSurviveARestart are kept rather
    // than clamped.
    QCOMPARE(f.edSMTPPrt->minimum(), INT_MIN);
    QCOMPARE(f.edSMTPPrt->maximum(), INT_MAX);
    // Three masking characters for the three-letter stored password, so the field is in password
    // echo mode.
    QCOMPARE(f.edSMTPPwd->displayText(), QStringLiteral("***"));
    QCOMPARE(f.edSbjTmpl->maxLength(), 255);
    QCOMPARE(f.dbmMsgRecTmpl->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(f.btOK->isDefault());
    QVERIFY(f.lbSMTPSrv->alignment() & Qt::AlignRight);

    const QList<QPair<QWidget*, QString>> names = {
        {&f, QStringLiteral("Настройки")},
        {f.cbNtfEnable, QStringLiteral("Включить обработку уведомлений на этом ПК")},
        {f.edSMTPSrv, QStringLiteral("Сервер:")},
        {f.edSMTPPrt, QStringLiteral("Порт:")},
        {f.edSMTPUsr, QStringLiteral("Пользователь:")},
        {f.edSMTPPwd, QStringLiteral("Пароль:")},
        {f.edFromEml, QStringLiteral("Адрес отпр.:")},
        {f.edFromNm, QStringLiteral("Имя отпр.:")},
        {f.edToEmlTmpl, QStringLiteral("Адрес получателя:")},
        {f.edSbjTmpl, QStringLiteral("Тема сообщения:")},
        {f.dbmMsgRecTmpl, QStringLiteral("Сообщение о записи:")},
        {f.dbmMsgRmdTmpl, QStringLiteral("Напоминание о записи:")},
        {f.gbSMTP, QStringLiteral("SMTP сервер")},
        {f.gbNtfTmpl, QStringLiteral("Шаблоны уведомлений")},
        {f.btOK, QStringLiteral("OK")},
    };
    // Each control's accessible name, as a screen reader announces it, is its label's text, and
    // the window's is its title.
    for (const auto& [widget, name] : names)
        QCOMPARE(accessibleName(widget), name);
    QCOMPARE(f.lbSMTPPwd->buddy(), f.edSMTPPwd);
    // A combo box is known by its label (the buddy relation) and reads out its value.
    QCOMPARE(f.lbSMTPTls->text(), QStringLiteral("Шифрование:"));
    QCOMPARE(f.lbSMTPTls->buddy(), f.cmbSMTPTls);
    QAccessibleInterface* tls = QAccessible::queryAccessibleInterface(f.cmbSMTPTls);
    QCOMPARE(tls->text(QAccessible::Value), QStringLiteral("Нет"));
    QStringList labels;
    // The label reaches the combo box through the buddy relation, so its text appears among the
    // box's label relations.
    for (const auto& relation : tls->relations(QAccessible::Label))
        labels << relation.first->text(QAccessible::Name);
    QVERIFY2(labels.contains(QStringLiteral("Шифрование:")), qPrintable(labels.join(u'|')));
    QCOMPARE(f.cbNtfEnable->toolTip(),
             QStringLiteral("Включение автоматических уведомлений о смене статуса ремонта"));

    // The focus starts at the switch; Return closes with OK even from a field.
    QWidget* focused = nullptr;
    whileOpen(
        [&] {
            // Captured before any key is sent, so it is the focus the window sets on showing.
            focused = f.focusWidget();
            QTest::keyClick(f.cbNtfEnable, Qt::Key_Space);
            // Return in a line edit triggers the default OK button, so the result is Accepted even
            // though focus was in a field.
            QTest::keyClick(f.edSMTPSrv, Qt::Key_Return);
        },
        [&] { f.ShowModal(); });
    QCOMPARE(focused, f.cbNtfEnable);
    QCOMPARE(f.result(), int(QDialog::Accepted));
}

// A site stored before "Шифрование:" existed keeps following its port; once chosen, the
// choice is stored in the shared settings and holds whatever the port.
void TestCfg::encryptionFollowsThePortUntilChosen()
{
    const QString dir = test::NewCaseDir(QStringLiteral("tls"));
    const QString db = makeDatabase(dir, QStringLiteral("[Ntf]\nSMTPSrv=smtp.example.org\n"
                                                        "SMTPPrt=25\n"));
    {
        TIniFile wsIni(dir + QStringLiteral("/cfg/") + kIniFileName);
        wsIni.WriteBool(kNtf, QStringLiteral("Enable"), true);
    }
    {
        Workstation ws(dir);
        TfrmCfg& f = *ws.frmCfg;
        // No choice is stored, so port 25 selects "Нет".
        QCOMPARE(f.cmbSMTPTls->currentText(), QStringLiteral("Нет"));
        QString shownFor465;
        whileOpen(
            [&] {
                f.edSMTPPrt->selectAll();
                typeText(f.edSMTPPrt, QStringLiteral("465"));
                // Typing 465 switches the shown choice to SSL/TLS while the port still drives it.
                shownFor465 = f.cmbSMTPTls->currentText();
                f.close();
            },
            [&] { f.ShowModal(); });
        QCOMPARE(shownFor465, QStringLiteral("SSL/TLS"));
        // Closing after only changing the port stores no choice: the setting stays ByPort,
        // following the port.
        QVERIFY2(!sharedText(db).contains(QStringLiteral("SMTPTls")), qPrintable(sharedText(db)));
        QCOMPARE(int(ws.dm->SmtpSettings().SMTPTls), int(TSmtpTls::ByPort));

        whileOpen(
            [&] {
                f.cmbSMTPTls->setFocus();
                // A key press on the combo box is a user's choice; from then on it is stored and
                // the port no longer changes it.
                QTest::keyClick(f.cmbSMTPTls, Qt::Key_Down); // SSL/TLS -> STARTTLS
                f.edSMTPPrt->selectAll();
                typeText(f.edSMTPPrt, QStringLiteral("587"));
                QTest::mouseClick(f.btOK, Qt::LeftButton);
            },
            [&] { f.ShowModal(); });
        QVERIFY2(sharedText(db).contains(QStringLiteral("SMTPTls=starttls")),
                 qPrintable(sharedText(db)));
        QCOMPARE(int(ws.dm->SmtpSettings().SMTPTls), int(TSmtpTls::StartTls));
    }
    Workstation again(dir);
    QCOMPARE(again.frmCfg->cmbSMTPTls->currentText(), QStringLiteral("STARTTLS"));
    // Changing the port after a restart leaves the stored STARTTLS in place.
    again.frmCfg->edSMTPPrt->setValue(25);
    QCOMPARE(again.frmCfg->cmbSMTPTls->currentText(), QStringLiteral("STARTTLS"));
}

// Another user of this computer sealed the password: the window and the notifications tab
// say so and ask for it; closing without it keeps that user's value.
void TestCfg::passwordOfAnotherUserIsSaidAndKept()
{
    const QString dir = test::NewCaseDir(QStringLiteral("foreign"));
    makeDatabase(dir, QStringLiteral("[Ntf]\nSMTPSrv=smtp.example.org\nSMTPPrt=465\n"
                                     "SMTPUsr=salon\nFromEml=salon@example.org\n"));
    QString theirs;
    {
        Workstation other(dir, dir + QStringLiteral("/other-user"));
        // Sealed with the other user's key, so `me` can see it in the shared ini file but not open
        // it.
        theirs = TSealedSecret(other.files.SecretKeyFileName()).Seal(QStringLiteral("их"));
        other.files.WsIni->WriteString(kNtf, QStringLiteral("SMTPPwd"), theirs);
        other.files.WsIni->WriteBool(kNtf, QStringLiteral("Enable"), true);
    }
    Workstation me(dir);
    TfrmCfg& f = *me.frmCfg;
    // The field stays empty rather than showing the shared text, since this database has no plain
    // password to fall back to.
    QCOMPARE(f.edSMTPPwd->text(), QString());
    // isVisibleTo is used because the window is not shown here, so isVisible would be false
    // whatever the note's state.
    QVERIFY(f.lbSMTPNote->isVisibleTo(&f));
    QVERIFY2(f.lbSMTPNote->text().contains(QStringLiteral("другой пользователь")),
             qPrintable(f.lbSMTPNote->text()));
    QCOMPARE(accessibleName(f.lbSMTPNote), f.lbSMTPNote->text());
    QVERIFY(me.dm->SmtpSettings().SMTPPwdForeign);
    QCOMPARE(me.dm->NtfNoticeText(), SmtpProblemText(TSmtpProblem::ForeignPassword));

    whileOpen([&] { f.close(); }, [&] { f.ShowModal(); });
    // Closing without typing leaves the other user's sealed value untouched in the ini file.
    QCOMPARE(TIniFile(me.files.WsIni->FileName()).ReadString(kNtf, QStringLiteral("SMTPPwd")),
             theirs);
    QVERIFY(me.dm->SmtpSettings().SMTPPwdForeign);

    bool noteGoneWhileTyping = false;
    whileOpen(
        [&] {
            typeText(f.edSMTPPwd, QStringLiteral("мой"));
            // The note hides as soon as something is typed into the password field, before the
            // window closes.
            noteGoneWhileTyping = !f.lbSMTPNote->isVisibleTo(&f);
            f.close();
        },
        [&] { f.ShowModal(); });
    QVERIFY(noteGoneWhileTyping);
    // The typed password replaces the other user's value, and the notice on the notifications tab
    // clears.
    QVERIFY(!me.dm->SmtpSettings().SMTPPwdForeign);
    QCOMPARE(me.dm->SmtpSettings().SMTPPwd, QStringLiteral("мой"));
    QCOMPARE(me.dm->NtfNoticeText(), QString());
}

void TestCfg::passwordInClearIsSaid_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("said");
    // The note appears only for the first row: port 25, a login given, and a server other than
    // this computer.
    QTest::newRow("port 25 to another computer")
        << QStringLiteral("smtp.example.org") << 25 << QStringLiteral("salon") << true;
    QTest::newRow("port 25 without a login")
        << QStringLiteral("smtp.example.org") << 25 << QString() << false;
    QTest::newRow("port 25 to this computer")
        << QStringLiteral("localhost") << 25 << QStringLiteral("salon") << false;
    QTest::newRow("port 465") << QStringLiteral("smtp.example.org") << 465
                              << QStringLiteral("salon") << false;
}

void TestCfg::passwordInClearIsSaid()
{
    QFETCH(QString, server);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(bool, said);
    const QString dir = test::NewCaseDir(QStringLiteral("inclear"));
    makeDatabase(dir, QStringLiteral("[Ntf]\nSMTPSrv=%1\nSMTPPrt=%2\nSMTPUsr=%3\n")
                          .arg(server)
                          .arg(port)
                          .arg(user));
    Workstation ws(dir);
    TfrmCfg& f = *ws.frmCfg;
    // Checked on a window that was never shown, so visibility to the window is what counts.
    QCOMPARE(f.lbSMTPNote->isVisibleTo(&f), said);
    if (said)
        QVERIFY2(f.lbSMTPNote->text().contains(QStringLiteral("«SSL/TLS» или «STARTTLS»")),
                 qPrintable(f.lbSMTPNote->text()));
}

VISTEMAR_TEST_MAIN(TestCfg, QApplication)
#include "tst_cfg.moc"
