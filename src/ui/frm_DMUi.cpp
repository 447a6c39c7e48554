/*
 * Builds the display side of the data module: the tray icon with its one-item menu, the wait
 * cursor over the database connection, and the calendar dialog, which is made on its first use.
 * Tray clicks and the menu's exit pass through tiActivated, tiDblClick, miExitClick and
 * ExitProgram, which check TDM::IsNtfEnabled to decide whether to ask before leaving. Once
 * WatchSessionEnd has installed the filter, the application's Quit event runs AppEndSession a
 * single time, guarded by m_sessionEnded. AppEndSession stops the countdown and the sending run,
 * then disconnects and closes the main window.
 */
#include "frm_DMUi.h"

#include "CalendarDialog.h"
#include "MessageDlg.h"
#include "WaitCursor.h"
#include "data/frm_DM.h"
#include "frm_Main.h"

#include <QAction>
#include <QApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTranslator>

Q_LOGGING_CATEGORY(lcStartup, "vistemar.startup", QtWarningMsg)

namespace vistemar {

TDMUi::TDMUi(TDM& dm, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
{
    pmti = new QMenu;
    pmti->setObjectName(QStringLiteral("pmti"));
    miExit = pmti->addAction(iml.icon(TImageList::Exit), QStringLiteral("Выход"));
    miExit->setObjectName(QStringLiteral("miExit"));
    connect(miExit, &QAction::triggered, this, &TDMUi::miExitClick);

    // Starts hidden; the tray shows it only while queue processing is switched on.
    ti = new QSystemTrayIcon(TrayIcon(), this);
    ti->setObjectName(QStringLiteral("ti"));
    ti->setToolTip(QStringLiteral("Vistemar - график рабочего времени"));
    ti->setContextMenu(pmti);
    ti->setVisible(false);

    WaitCursor = new TWaitCursor(*m_dm.DB, this);
    connect(ti, &QSystemTrayIcon::activated, this, &TDMUi::tiActivated);
}

TDMUi::~TDMUi()
{
    // The calendar dialog goes first; pmti was made without a parent, so it is deleted here by
    // hand.
    m_cd.reset();
    delete pmti;
}

TCalendarDialog& TDMUi::cd()
{
    if (!m_cd)
        m_cd = std::make_unique<TCalendarDialog>();
    return *m_cd;
}

void TDMUi::tiDblClick()
{
    // The QPointer is null before SetMainForm and once the main window is gone.
    if (!m_mainForm)
        return;
    // showNormal comes first, because show() alone would leave a minimised window minimised.
    if (m_mainForm->isMinimized())
        m_mainForm->showNormal();
    m_mainForm->show();
    m_mainForm->raise();
    m_mainForm->activateWindow();
}

void TDMUi::tiActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        tiDblClick();
}

void TDMUi::miExitClick()
{
    if (m_dm.IsNtfEnabled())
        ExitProgram();
}

void TDMUi::ExitProgram()
{
    if (m_dm.IsNtfEnabled()) {
        const auto answer = MessageDlg(
            m_mainForm, QMessageBox::Question,
            QStringLiteral("Обработка очереди сообщений будет прекращена. Выйти из программы?"),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    // Leaves the event loop at once: QCoreApplication::quit() would first ask the windows
    // to close, and the main window only hides or minimises while processing is on.
    QCoreApplication::exit(0);
}

void TDMUi::WatchSessionEnd()
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool TDMUi::eventFilter(QObject* watched, QEvent* event)
{
    // The m_sessionEnded check keeps a second Quit from repeating the shutdown; the event is still
    // passed on, so the event loop goes on to quit.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !m_sessionEnded)
        AppEndSession();
    return QObject::eventFilter(watched, event);
}

void TDMUi::AppEndSession()
{
    if (m_sessionEnded)
        return;
    m_sessionEnded = true;
    qCInfo(lcStartup) << "AppEndSession";
    m_dm.DisableNtfTimer();
    m_dm.StopSendThr();
    m_dm.tmrSenfNtf->stop(); // a run that just ended restarted the countdown
    m_dm.DB->Disconnect();
    if (m_mainForm) {
        // Without its close handler, MainCloseAction gives Close, so the window really closes
        // instead of hiding to the tray or minimising.
        m_mainForm->RemoveCloseHandler();
        m_mainForm->close();
    }
}

TMainCloseAction MainCloseAction(bool closeHandlerOn, bool ntfEnabled, bool trayAvailable)
{
    // Example: handler on, processing on and no tray gives Minimize; a false in either of the
    // first two gives Close.
    if (!closeHandlerOn || !ntfEnabled)
        return TMainCloseAction::Close;
    return trayAvailable ? TMainCloseAction::HideToTray : TMainCloseAction::Minimize;
}

bool InstallRussianTranslations()
{
    // Parented to the application so it lives as long as it is installed; after a failed load it
    // is deleted at once.
    auto* translator = new QTranslator(QCoreApplication::instance());
    // Searches Qt's own translations directory for the Russian (Russia) qtbase catalogue.
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace vistemar
