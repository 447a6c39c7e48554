// The main window's schedule by keyboard: the grid's keys, deleting and moving a work from
// the grid, and the undo of the last delete or move.

#include "CalendarDialog.h"
#include "MessageDlg.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/NtfQueue.h"
#include "core/Value.h"
#include "data/frm_DM.h"
#include "frm_DMUi.h"
#include "frm_Main.h"
#include "frm_WrkEdit.h"
#include "mcgrid.h"

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <exception>

namespace vistemar {

namespace {

// Each time this is shown, the day is read again afterwards, so the grid drops the stale work.
const QString kChangedElsewhere =
    QStringLiteral("Работу уже изменили или удалили на другом рабочем месте. График прочитан "
                   "заново.");

} // namespace

QString TfrmMain::GridKeysHint()
{
    return QStringLiteral(
        "Стрелки — по ячейкам; Enter — открыть работу или записать; Delete — удалить работу;\n"
        "Page Up / Page Down — предыдущий / следующий день; Ctrl+Home — сегодня; F4 — календарь;\n"
        "Ctrl+X, затем Ctrl+V — перенести работу; Ctrl+Z — отменить; мышью работу можно "
        "перетащить.");
}

// Return, Delete and the page keys act only without Ctrl, Alt or Shift. Home, X, Z and V need Ctrl
// but ignore the other modifiers. F4 acts with any modifiers.
bool TfrmMain::GridKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!plain)
            return false;
        OpenWorkAt(Grid->Col(), Grid->Row());
        return true;
    case Qt::Key_Delete:
        if (!plain)
            return false;
        DeleteWorkAt(Grid->Col(), Grid->Row());
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!plain)
            return false;
        // Page Up on 15 March shows 14 March, Page Down shows 16 March.
        ShowDay(ScheduleDate().addDays(key == Qt::Key_PageUp ? -1 : 1));
        return true;
    case Qt::Key_Home:
        if (!ctrl)
            return false;
        ShowDay(Clock::Today());
        return true;
    case Qt::Key_F4:
        CalendarClick();
        return true;
    case Qt::Key_X:
        if (!ctrl)
            return false;
        // Only the work's id is kept, and nothing changes until Ctrl+V. A free cell gives 0, which
        // Ctrl+V then ignores.
        m_cutWork = Day.DTIDAt(Grid->Col(), Grid->Row());
        return true;
    case Qt::Key_Z:
        // The tool button's shortcut; here too for a window that lost its activation to a
        // message box just closed (no window manager gives it back).
        if (!ctrl || !tbUndo->isEnabled())
            return false;
        tbUndoClick();
        return true;
    case Qt::Key_V:
        if (!ctrl)
            return false;
        // A refused or failed move keeps the cut, so Ctrl+V can be tried on another cell; only a
        // real move clears it.
        if (m_cutWork != 0 && MoveWorkTo(m_cutWork, Grid->Col(), Grid->Row()))
            m_cutWork = 0;
        return true;
    default:
        return false;
    }
}

// An invalid date leaves the shown day as it is.
void TfrmMain::ShowDay(QDate date)
{
    if (date.isValid())
        LoadDay(true, date);
}

void TfrmMain::CalendarClick()
{
    // The shared calendar dialog starts at the shown date; cancelling it keeps the day.
    TCalendarDialog& cd = m_dmUi.cd();
    cd.Date = ScheduleDate();
    if (cd.Execute())
        LoadDay(true, cd.Date);
}

void TfrmMain::DeleteWorkAt(int col, int row)
{
    // 0 means the cell holds no work, so nothing is asked.
    const int id = Day.DTIDAt(col, row);
    if (id == 0)
        return;
    // Read afresh: the question names the times the database holds.
    if (!m_dm.LoadWork(id)) {
        MessageDlg(this, QMessageBox::Information, kChangedElsewhere);
        LoadDay(true, ScheduleDate());
        return;
    }
    // Any answer but Yes, closing the box included, returns without reading the day again.
    if (MessageDlg(this, QMessageBox::Question, WorkDeleteQuestion(*m_dm.tbDT),
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // A failed delete falls through to the reload, so the grid shows what the database now holds.
    try {
        m_dm.DeleteWork();
    } catch (const std::exception& e) {
        MessageDlg(this, QMessageBox::Critical,
                   QStringLiteral("Не удалось удалить работу:\n") + ExceptionText(e));
    }
    LoadDay(true, ScheduleDate());
}

bool TfrmMain::MoveWorkTo(int workId, int col, int row)
{
    // Column 0 holds the masters' names, and the last column and the header rows take no work.
    // With LastCol 10, only columns 1 to 9 accept a move.
    if (col < 1 || col >= Day.LastCol() || row < TDayLayout::FixedRows || row >= Day.RowCount())
        return false;
    if (!m_dm.LoadWork(workId)) {
        MessageDlg(this, QMessageBox::Information, kChangedElsewhere);
        LoadDay(true, ScheduleDate());
        return false;
    }
    const TDataSet& works = *m_dm.tbDT;
    // Null times fall back to ZeroDateTime, so the length below can still be computed.
    const QDateTime oldBegin =
        VarNvl(works.Value(QStringLiteral("BeginDT")), ZeroDateTime()).toDateTime();
    const QDateTime oldEnd =
        VarNvl(works.Value(QStringLiteral("EndDT")), ZeroDateTime()).toDateTime();
    const QDateTime begin = Day.ColTime.value(col);
    // The work keeps its length: 10:00–11:30 moved to the 14:00 column becomes 14:00–15:30.
    const QDateTime end = begin.addSecs(oldBegin.secsTo(oldEnd));
    // A taken time is said before anything is asked (the move checks it again, under the
    // write lock).
    const int master = Day.RowMstrID.value(row);
    if (m_dm.CheckTimeBusy(master, workId, begin, end)) {
        MessageDlg(this, QMessageBox::Information, MasterBusyText(begin));
        LoadDay(true, ScheduleDate());
        return false;
    }
    // Declining either question returns false with no reload. The past-time question is asked only
    // when the start actually changes.
    if (!Day.IsWorking(row, begin, end) && !ConfirmOffTime(this))
        return false;
    if (begin != oldBegin && WorkBeginPassed(begin, Clock::Now()) && !ConfirmPastTime(this))
        return false;
    TDM::TMoveOutcome outcome = TDM::TMoveOutcome::Changed;
    try {
        outcome = m_dm.MoveWork(workId, master, begin);
    } catch (const std::exception& e) {
        // MoveWork can throw after the move was written. The move counts as stored when the
        // dataset is back in Browse and the last undo record is this work's move; then only the
        // client letters failed.
        const bool stored = m_dm.tbDT->State() == TDataSetState::Browse &&
                            m_dm.LastChange().kind == TDM::TUndoKind::Move &&
                            m_dm.LastChange().WorkId() == workId;
        MessageDlg(this, QMessageBox::Warning,
                   (stored ? QStringLiteral("Работа перенесена, но письма клиенту не поставлены "
                                            "в очередь:\n")
                           : QStringLiteral("Не удалось перенести работу:\n")) +
                       ExceptionText(e));
        LoadDay(true, ScheduleDate());
        // Returning stored lets Ctrl+V clear the cut for a move that did reach the database.
        return stored;
    }
    switch (outcome) {
    case TDM::TMoveOutcome::Busy:
        MessageDlg(this, QMessageBox::Information, MasterBusyText(begin));
        break;
    case TDM::TMoveOutcome::Changed:
        MessageDlg(this, QMessageBox::Information, kChangedElsewhere);
        break;
    case TDM::TMoveOutcome::Moved:
    case TDM::TMoveOutcome::Unchanged:
        break;
    }
    // The day is read again for every outcome, but the cell is selected only after a real move;
    // Unchanged returns false.
    LoadDay(true, ScheduleDate());
    const bool moved = outcome == TDM::TMoveOutcome::Moved;
    if (moved)
        selectWork(workId);
    return moved;
}

void TfrmMain::tbUndoClick()
{
    // Copied before the undo, so the undone change's day and work are still known after UndoLast.
    const TDM::TUndoRecord record = m_dm.LastChange();
    if (record.kind == TDM::TUndoKind::None)
        return;
    TDM::TUndoOutcome outcome = TDM::TUndoOutcome::Nothing;
    try {
        outcome = m_dm.UndoLast();
    } catch (const std::exception& e) {
        MessageDlg(this, QMessageBox::Critical,
                   QStringLiteral("Не удалось отменить:\n") + ExceptionText(e));
        LoadDay(true, ScheduleDate());
        return;
    }
    switch (outcome) {
    case TDM::TUndoOutcome::Undone:
        // The day shown is the day of the undone change, which can differ from the one on screen;
        // every other outcome rereads the shown day.
        LoadDay(true, record.Begin().date());
        selectWork(record.WorkId());
        return;
    case TDM::TUndoOutcome::Busy:
        MessageDlg(this, QMessageBox::Information,
                   QStringLiteral("Отменить нельзя: ") + MasterBusyText(record.Begin()));
        break;
    case TDM::TUndoOutcome::Changed:
        MessageDlg(this, QMessageBox::Information,
                   QStringLiteral("Отменить нельзя: работу уже изменили на другом рабочем "
                                  "месте."));
        break;
    case TDM::TUndoOutcome::Nothing:
        break;
    }
    LoadDay(true, ScheduleDate());
}

bool TfrmMain::dragEvent(QEvent* event)
{
    // Only press, move and release are handled; any other event passes through untouched.
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    int c = -1;
    int r = -1;
    Grid->MouseToCell(pos.x(), pos.y(), c, r);
    // A press first drops any earlier drag. A plain left press on a work's cell arms a new drag,
    // while a free cell arms nothing (id 0).
    if (type == QEvent::MouseButtonPress) {
        endDrag();
        if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier &&
            r >= TDayLayout::FixedRows) {
            m_dragWork = Day.DTIDAt(c, r);
            m_dragStart = pos;
        }
        // Returning false lets the grid make the pressed cell current as usual.
        return false; // the press makes the cell current as usual
    }
    if (m_dragWork == 0)
        return false;
    if (type == QEvent::MouseMove) {
        // Moves shorter than the platform's drag distance are swallowed without showing anything.
        // With a distance of 10, a move by (4, 5) measures 9 and is ignored.
        if (!m_dragging &&
            (pos - m_dragStart).manhattanLength() < QApplication::startDragDistance())
            return true;
        m_dragging = true;
        // These are the same bounds as MoveWorkTo's. Outside them the cursor shows "forbidden" and
        // the drop cell becomes (-1, -1).
        const bool droppable =
            c >= 1 && c < Day.LastCol() && r >= TDayLayout::FixedRows && r < Day.RowCount();
        const QPoint cell = droppable ? QPoint(c, r) : QPoint(-1, -1);
        Grid->viewport()->setCursor(droppable ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        // The grid repaints only when the drop cell changes, not on every move.
        if (cell != m_dropCell) {
            m_dropCell = cell;
            Grid->InvalidateGrid();
        }
        return true;
    }
    // The release: the drop, when the pointer went far enough to drag.
    const int work = m_dragWork;
    // These values are read before endDrag resets them. A release that never dragged returns
    // false, so the grid treats it as a plain click.
    const bool dropped = m_dragging && m_dropCell.x() >= 0;
    const QPoint cell = m_dropCell;
    const bool wasDragging = m_dragging;
    endDrag();
    if (dropped)
        MoveWorkTo(work, cell.x(), cell.y());
    return wasDragging;
}

void TfrmMain::endDrag()
{
    // Only a drag that was shown restores the cursor and repaints; merely arming one changed
    // nothing on screen.
    const bool shown = m_dragging;
    m_dragWork = 0;
    m_dragging = false;
    m_dropCell = QPoint(-1, -1);
    if (shown) {
        Grid->viewport()->unsetCursor();
        Grid->InvalidateGrid();
    }
}

void TfrmMain::UpdateUndo()
{
    tbUndo->setEnabled(m_dm.CanUndo());
}

void TfrmMain::selectWork(int workId)
{
    for (int r = TDayLayout::FixedRows; r < Day.RowCount(); ++r) {
        // The first match becomes current: the topmost row, then the leftmost column. When the day
        // lacks the work, the current cell stays as it was.
        for (int c = 1; c < Day.ColTime.size(); ++c) {
            if (Day.DTIDAt(c, r) == workId) {
                Grid->SetRow(r);
                Grid->SetCol(c);
                return;
            }
        }
    }
}

} // namespace vistemar
