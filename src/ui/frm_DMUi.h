#pragma once

#include "Images.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

class QAction;
class QMenu;

// The steps of start-up and end ("vistemar.startup"; off unless enabled by the logging
// rules). Tests and the start-up benchmark read it.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

namespace vistemar {

class TCalendarDialog;
class TDM;
class TfrmMain;
class TWaitCursor;

// The parts of the data module that need a display: the shared image list `iml`, the tray
// icon `ti` with its menu `pmti`, the wait cursor of the connection, and the end of the
// desktop session. Lives on the main
// thread, owned by the application beside the data module.
class TDMUi : public QObject
{
    Q_OBJECT

public:
    explicit TDMUi(TDM& dm, QObject* parent = nullptr);
    ~TDMUi() override;

    TImageList iml;
    QSystemTrayIcon* ti;
    QMenu* pmti;
    QAction* miExit;
    // The date choice of the schedule, made at its first use: a month calendar costs more to
    // build than the rest of the start-up's windows, and most runs never change the day.
    TCalendarDialog& cd();
    TWaitCursor* WaitCursor; // over the windows while a statement of DB waits

    // The main window that the tray shows and the session end closes.
    void SetMainForm(TfrmMain* form) { m_mainForm = form; }

    // Shows the main window and brings it to the front, also when it was hidden by closing
    // (a click on the tray icon, another start of the program).
    void tiDblClick();
    // The tray icon was clicked: a click (all a D-Bus tray such as KDE Plasma's or GNOME's
    // AppIndicator reports) or a double click (an XEmbed tray reports both) shows the main
    // window; the context menu is the tray's own.
    void tiActivated(QSystemTrayIcon::ActivationReason reason);
    // The tray menu's "Выход": ends the program after a confirmation while queue processing
    // is on; otherwise it does nothing.
    void miExitClick();
    // The main window's "Выход": ends the program, after the tray's confirmation while queue
    // processing is on.
    void ExitProgram();
    // The end of the desktop session (or a request to terminate): stops the countdown and
    // the sending run, disconnects the database and closes the main window without asking.
    void AppEndSession();
    // From now on the platform's request to quit, which is how the session manager ends the
    // session (after a logout can no longer be cancelled), runs AppEndSession. The session
    // manager's earlier request to save (commitDataRequest) leaves the program running: the
    // user may still cancel the logout. The program's own ways out leave the event loop
    // without that request.
    void WatchSessionEnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDM& m_dm;
    QPointer<TfrmMain> m_mainForm;
    std::unique_ptr<TCalendarDialog> m_cd;
    bool m_sessionEnded = false;
};

// What closing the main window does (its close handler FormClose): while queue processing
// is on, the program keeps running: the window hides to the tray, or, on a desktop without
// a system tray, is minimised so that it can always be reached again.
enum class TMainCloseAction { Close, HideToTray, Minimize };
TMainCloseAction MainCloseAction(bool closeHandlerOn, bool ntfEnabled, bool trayAvailable);

// Makes the buttons and texts of Qt's standard dialogs Russian, through Qt's own
// translations. Returns false when the translation files are not installed.
bool InstallRussianTranslations();

} // namespace vistemar
