#pragma once

#include "core/DayNames.h"

#include <QColor>
#include <QDate>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;

namespace vistemar {

class TDM;
class TDMUi;
class TfrmCfg;
class TIniFile;
class TMCStringGrid;
class TStringGrid;
class TfrmWrkEdit;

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
    QToolButton* tbPrint;
    QToolButton* tbFind; // "Найти..." (Ctrl+F): the search over all days
    QToolButton* tbUndo; // "Отменить" (Ctrl+Z): the last delete or move of a work
    QAction* spr1;
    QToolButton* tbHelp;
    QToolButton* tbAbout;
    QAction* spr2;
    QToolButton* tbExit; // "Выход" (Ctrl+Q): the way out on a desktop without a tray
    QTabWidget* pcMain;
    QWidget* tsQue;
    QLabel* lbNoMstr; // over the schedule while there are no masters: how to add them
    QWidget* pnlGrid;
    QWidget* tsNtf;

    // The settings window that tbCfgClick opens: the one given here, or else one made at
    // the first use and kept (owned by this window).
    void SetCfgForm(TfrmCfg* form);
    TfrmCfg* CfgForm();
    // The settings command: the countdown and a sending run stop while the window is open;
    // afterwards the countdown goes on (from the start when it was off) or stays off.
    void tbCfgClick();
    // The masters' handbook; afterwards the schedule reloads masters and day.
    void tbHBClick();
    // The about box.
    void tbAboutClick();
    // The user guide (also F1 in any window of the program).
    void tbHelpClick();
    // The window's size when no placement is saved: the whole day in view where the screen
    // allows, but not narrower than the designed client area of 1175 x 452.
    QSize DefaultSize(const QSize& screen) const;
    // The print preview of the shown day (also Ctrl+P).
    void tbPrintClick();
    // The search window over all days (also Ctrl+F); a work chosen there is shown on its
    // day (ShowWork).
    void tbFindClick();
    // Ends the program, asking first while queue processing is on (TDMUi::ExitProgram).
    void tbExitClick();
    // --- the schedule (page "График") ---
    TMCStringGrid* Grid; // the day grid, on pnlGrid
    QLabel* lbNoServer;  // over the grid while the database server cannot be reached
    TDayLayout Day;      // the day arrays RowMstrID, ColTime, CellDTID
    TDayNames DayNames;  // the day's works as a screen reader names their cells
    // The work editor the double click opens: the one set here, or else one made at the
    // first use and kept (owned by this window). WrkEdit gives it, making it when needed.
    TfrmWrkEdit* frmWrkEdit = nullptr;
    TfrmWrkEdit* WrkEdit();

    // Rebuilds the rows from tbMstr (names, RowMstrID); keeps the user's sizes on request.
    void LoadMasters(bool KeepSizes);
    // Makes ADate the schedule date and rebuilds the header, the day arrays and the works'
    // texts from the database; repaints the grid.
    void LoadDay(bool KeepSizes, QDate ADate);
    void GetGridSizes(std::vector<int>& ColWidths, std::vector<int>& RowHeights) const;
    // Kept sizes where the arrays reach, defaults elsewhere; column 0 and the header rows
    // are always recomputed.
    void SetGridSizes(const std::vector<int>& ColWidths, const std::vector<int>& RowHeights);
    // The schedule date (kept only in qrMstrDay's pDt).
    QDate ScheduleDate() const;
    // The grid's current row (the work editor reads its master's cells).
    int GridRow() const;

    // What a double click (or Return) on a master's cell does: opens the cell's work, or a
    // new work at the cell's time when the cell is free and the master's hour there is not
    // taken by another work (checked in the database; the busy message otherwise). Then
    // the day is read again.
    void OpenWorkAt(int col, int row);
    // Shows the day `date` on the schedule's page with the work as the current cell; false
    // when the day holds no such work (deleted or moved meanwhile).
    bool ShowWork(int workId, QDate date);
    // Whether a new work from `begin` to `end` fits the row's master; false after the busy
    // message when another work of his overlaps it.
    bool NewWorkFree(int row, const QDateTime& begin, const QDateTime& end);

    // --- keys, moving and undo in the schedule (frm_MainKeys.cpp) ---
    // The grid's own keys beside the arrows: Return opens (OpenWorkAt), Delete deletes the
    // current cell's work after the editor's question, Page Up / Page Down the day before /
    // after, Ctrl+Home today, F4 the calendar, Ctrl+X takes the current cell's work and
    // Ctrl+V moves it to the current cell. True when the key was one of them.
    bool GridKey(int key, Qt::KeyboardModifiers modifiers);
    // Deletes the work in the cell after the editor's delete question; then the day is
    // read again.
    void DeleteWorkAt(int col, int row);
    // Moves a work to begin at the cell's time in the cell's row, its length kept, asking
    // first when the master does not work then or the time has passed; a refusal (the time
    // taken, the work changed elsewhere) is said in a message and changes nothing. The day
    // is read again and the work's cell made current. True when moved.
    bool MoveWorkTo(int workId, int col, int row);
    // The work that Ctrl+X took (0: none).
    int CutWorkId() const { return m_cutWork; }
    // "Отменить": takes back the last delete or move (TDM::UndoLast) and shows the work's
    // day, or says why it cannot.
    void tbUndoClick();
    // The tool button follows whether there is something to undo.
    void UpdateUndo();
    // Shows another day, keeping the sizes and the current cell.
    void ShowDay(QDate date);
    // The cell shown as the drop target of a drag ((-1, -1): none).
    QPoint DropCell() const { return m_dropCell; }
    bool Dragging() const { return m_dragging; }
    // The calendar dialog for the schedule date (a click on the date, or F4).
    void CalendarClick();
    // The text of the grid's tool tip: the keys.
    static QString GridKeysHint();
    // The grid's handlers.
    void GridDblClick();
    void GridMouseMove();
    void GridHeaderClick();
    // Another workstation changed the table (empty: some table): the day is read again,
    // with the masters when they may have changed and with the shared settings when the
    // working day may have changed, keeping the sizes. Deferred while a modal window is
    // open or a work is being edited.
    void DataChangedElsewhere(const QString& table);
    // Lays the grid out for the working day of the shared settings when it is not the one
    // shown: other columns (default widths), the same rows and day. Returns whether it did.
    bool ApplyWorkDay();
    // The colour of the hours outside a master's working time (clSilver): neither a free
    // cell's white nor a work's green.
    static QColor OffTimeColor() { return QColor(192, 192, 192); }

    // The per-user placement file ("Vistemar.ini" in the user's folder); null without one.
    TIniFile* PlacementIni() const { return m_placementIni.get(); }

    // Takes the close handler away: closing then always ends the program (session end).
    void RemoveCloseHandler() { m_closeHandler = false; }

Q_SIGNALS:
    // The window was closed for good (not hidden to the tray): the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // FormShow: each time the window is shown (not restored from a minimised state), the
    // countdown of the queue starts again; the first show also counts as the first
    // activation (FormActivate).
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // FormCreate's schedule part: the grid, its handlers, today's day, the default sizes.
    void CreateSchedule();
    // Takes the grid's handlers and event filters back: the grid, a child, outlives this
    // class's part of the window while QWidget's destructor closes it and moves the focus.
    void DetachSchedule();
    // FormShow: restarts the countdown.
    void FormShow();
    // FormActivate: the first activation restores the saved placement.
    void FormActivate();
    // The grid's part of the restore, once the window has its restored size.
    void restoreGridPlacement();
    // The grid's merge rule and cell painter.
    void GridMergeCells(int ACol, int ARow, int& ALeft, int& ATop, int& ARight, int& ABottom);
    void GridDrawCellText(TMCStringGrid* Sender, int ACol, int ARow, const QRect& ARect,
                          QString AText, bool& Handled);
    // What a screen reader says of a cell: the master of a row, the time of a column, a
    // master's cell by DayNames.
    QString GridAccessibleName(int ACol, int ARow) const;
    // Does the reload that DataChangedElsewhere left pending, or tries again shortly while
    // the user is busy in a modal window.
    void reloadPending();
    // The cell under the mouse pointer (-1, -1 outside the cells).
    void cellUnderPointer(int& ACol, int& ARow) const;

    // FormClose: while queue processing is on, closing only hides (or minimises) the window.
    bool FormClose();

    TDM& m_dm;
    TDMUi& m_dmUi;
    bool m_closeHandler = true;
    QPointer<TfrmCfg> m_frmCfg;
    bool FirstActivate = true;
    bool m_gridPlacementPending = false; // waits for the size of a window restored maximised
    std::unique_ptr<TIniFile> m_placementIni;
    int m_cutWork = 0;
    // A work dragged with the mouse: pressed on its block (m_dragWork), dragging once the
    // pointer went the platform's drag distance, over the drop cell m_dropCell.
    int m_dragWork = 0;
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_dropCell{-1, -1};
    // The viewport's mouse events for a drag; true when the event was the drag's.
    bool dragEvent(QEvent* event);
    // Ends a drag without moving anything (Escape, or the drop done).
    void endDrag();
    // Makes the cell of the work current, when the shown day has it.
    void selectWork(int workId);
    QPoint m_pointer{-1, -1}; // where the pointer last was over the grid, client coordinates
    bool m_reloadDayPending = false;
    bool m_reloadMastersPending = false;
    bool m_reloadCfgPending = false;
    QTimer* m_reloadRetry = nullptr;
};

} // namespace vistemar
