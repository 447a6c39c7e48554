#pragma once

#include <QPointer>
#include <QWidget>

class QTabWidget;
class QToolBar;
class QToolButton;

namespace vistemar {

class TDM;
class TDMUi;
class TfrmCfg;

// The main window: the tool bar and the two pages "График" (the schedule) and
// "Уведомления" (the notification queue).
class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    // FormCreate.
    TfrmMain(TDM& dm, TDMUi& dmUi, QWidget* parent = nullptr);
    ~TfrmMain() override;

    QToolBar* tbMain;
    QToolButton* tbHB;
    QToolButton* tbCfg;
    QAction* spr1;
    QToolButton* tbAbout;
    QTabWidget* pcMain;
    QWidget* tsQue;
    QWidget* pnlGrid;
    QWidget* tsNtf;

    // The settings window that tbCfgClick opens (created after this window).
    void SetCfgForm(TfrmCfg* form);
    // The settings command: the countdown and a sending run stop while the window is open;
    // afterwards the countdown goes on (from the start when it was off) or stays off.
    void tbCfgClick();
    // The masters' handbook; afterwards the schedule reloads masters and day.
    void tbHBClick();
    // The about box.
    void tbAboutClick();

    // Takes the close handler away: closing then always ends the program (session end).
    void RemoveCloseHandler() { m_closeHandler = false; }

Q_SIGNALS:
    // The masters' handbook has closed: the masters may have changed, so the schedule
    // reloads its masters and its day in one grid update.
    void mastersChanged();
    // The window was closed for good (not hidden to the tray): the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // FormShow: each time the window is shown (not restored from a minimised state), the
    // countdown of the queue starts again.
    void showEvent(QShowEvent* event) override;

private:
    // FormClose: while queue processing is on, closing only hides (or minimises) the window.
    bool FormClose();

    TDM& m_dm;
    TDMUi& m_dmUi;
    bool m_closeHandler = true;
    QPointer<TfrmCfg> m_frmCfg;
};

} // namespace vistemar
