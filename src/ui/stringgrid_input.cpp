// TStringGrid's input: the in-place editor, border dragging, the mouse and the keyboard.
#include "ui/stringgrid.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>

namespace vistemar {

namespace {

// A drag starts within 3 pixels either side of a border, a band 7 pixels wide.
constexpr int SizingTolerance = 3; // pixels either side of a border that start a drag

} // namespace

// --- editing -----------------------------------------------------------------------------

QString TStringGrid::GetEditText(int ACol, int ARow) const
{
    // OnGetEditText may replace the stored text. The const_cast is needed because the handler's
    // Sender is not const.
    QString value = GetCells(ACol, ARow);
    if (OnGetEditText)
        OnGetEditText(const_cast<TStringGrid*>(this), ACol, ARow, value);
    return value;
}

void TStringGrid::SetEditText(int ACol, int ARow, const QString& AValue)
{
    // The text is stored before the handler runs, so the handler reads the new text through Cells.
    SetCells(ACol, ARow, AValue);
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, AValue);
}

// Turning the editor on selects all its text. Turning it off stores the text.
void TStringGrid::SetEditorMode(bool AValue)
{
    if (AValue)
        showEditor(nullptr);
    else
        hideEditor(true);
}

void TStringGrid::showEditor(const QString* ATypedText)
{
    // There is no editor without goEditing or without a current cell.
    if (!m_options.testFlag(goEditing) || m_col < 0)
        return;
    if (!m_editor) {
        // It is created once, as a child of the viewport so that cell rectangles place it
        // directly. The filter routes its keys and focus loss to eventFilter.
        m_editor = new QLineEdit(viewport());
        m_editor->setFrame(false);
        m_editor->hide();
        m_editor->installEventFilter(this);
    }
    m_editing = true;
    // The cell is kept so that the store in hideEditor reaches it even after the current cell
    // moves.
    m_editCell = {m_col, m_row};
    // A typed character replaces the cell's text, with the cursor after it. Otherwise the edit
    // text is shown wholly selected.
    m_editor->setText(ATypedText ? *ATypedText : GetEditText(m_col, m_row));
    EditorShow(ATypedText == nullptr);
    InvalidateCell(m_col, m_row);
}

void TStringGrid::EditorShow(bool ASelectAll)
{
    if (!m_editor)
        return;
    const QRect rect = RangeRect(m_col, m_row, m_col, m_row);
    // One pixel less each way leaves the cell's grid line, its last pixel row and column,
    // uncovered.
    m_editor->setGeometry(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1);
    // Focus and selection are set only when the editor first appears. Later calls while editing
    // only move it.
    if (m_editor->isHidden()) {
        m_editor->show();
        m_editor->setFocus(Qt::OtherFocusReason);
        if (ASelectAll)
            m_editor->selectAll();
        else
            m_editor->end(false);
    }
}

void TStringGrid::hideEditor(bool AStore)
{
    if (!m_editing)
        return;
    m_editing = false; // first: hiding moves the focus, which comes back here
    const TGridCoord cell = m_editCell;
    // The text is read before hiding, since hiding can trigger focus events that re-enter here.
    const QString text = m_editor->text();
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
    // Focus returns to the grid only if the editor had it, so a click on another widget keeps its
    // focus.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    if (AStore)
        SetEditText(cell.X, cell.Y, text);
    InvalidateCell(cell.X, cell.Y);
}

bool TStringGrid::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == m_editor && m_editing) {
        if (AEvent->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            switch (key->key()) {
            case Qt::Key_Escape:
                hideEditor(false);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                hideEditor(true);
                return true;
            // These keys commit the edit and then move the current cell through the grid's own key
            // handling. Left and Right stay in the editor for moving its cursor.
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                hideEditor(true);
                keyPressEvent(key);
                return true;
            default:
                break;
            }
        } else if (AEvent->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(AEvent)->reason();
            // Focus lost to a popup or by window deactivation keeps the edit open. Any other loss
            // stores the text.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                hideEditor(true);
        }
    }
    return QAbstractScrollArea::eventFilter(AWatched, AEvent);
}

// --- mouse and keyboard ------------------------------------------------------------------

bool TStringGrid::sizingBorderAt(const QPoint& APos, bool& IsColumn, int& AIndex) const
{
    // The border after item i lies at its start plus its size. Scrolled items count only
    // while that border is in view.
    const auto& cs = colStarts();
    const auto& rs = rowStarts();
    const int fixedWidth = cs[m_fixedCols];
    const int fixedHeight = rs[m_fixedRows];
    // Column borders can be grabbed only in the band of fixed rows.
    if (m_options.testFlag(goColSizing) && APos.y() >= 0 && APos.y() < fixedHeight) {
        const auto near = [&](int c) {
            if (c < 0 || c >= m_colCount)
                return false;
            if (c < m_fixedCols && !m_options.testFlag(goFixedColSizing))
                return false;
            const int border = colX(c) + m_colWidths[c];
            // A scrolled column's border must lie right of the fixed columns, so a border scrolled
            // under them cannot be grabbed.
            return std::abs(APos.x() - border) <= SizingTolerance &&
                   (c < m_fixedCols || border > fixedWidth);
        };
        // The candidates are the column under the pointer (its right border), the one before it
        // (pointer just past its border) and the last fixed column. Past the last column c becomes
        // ColCount, so c - 1 is the last column. Example: widths 64, x = 66 gives c = 1; its
        // border at 128 is too far, and column 0's border at 64 is within 3.
        int c = colAt(APos.x());
        if (c < 0 && APos.x() >= 0)
            c = m_colCount;
        for (const int candidate : {c, c - 1, m_fixedCols - 1}) {
            if (near(candidate)) {
                IsColumn = true;
                AIndex = candidate;
                return true;
            }
        }
    }
    if (m_options.testFlag(goRowSizing) && APos.x() >= 0 && APos.x() < fixedWidth) {
        const auto near = [&](int r) {
            // Fixed rows are never resized by dragging.
            if (r < m_fixedRows || r >= m_rowCount)
                return false;
            const int border = rowY(r) + m_rowHeights[r];
            return std::abs(APos.y() - border) <= SizingTolerance && border > fixedHeight;
        };
        int r = rowAt(APos.y());
        if (r < 0 && APos.y() >= 0)
            r = m_rowCount;
        for (const int candidate : {r, r - 1}) {
            if (near(candidate)) {
                IsColumn = false;
                AIndex = candidate;
                return true;
            }
        }
    }
    return false;
}

void TStringGrid::updateHoverCursor(const QPoint& APos)
{
    bool isColumn = false;
    int index = -1;
    if (sizingBorderAt(APos, isColumn, index)) {
        viewport()->setCursor(isColumn ? Qt::SplitHCursor : Qt::SplitVCursor);
        // The flag makes unsetCursor run only when the grid itself set the split cursor.
        m_sizingCursor = true;
    } else if (m_sizingCursor) {
        // Back to whatever cursor the owner gave the grid.
        viewport()->unsetCursor();
        m_sizingCursor = false;
    }
}

void TStringGrid::mousePressEvent(QMouseEvent* AEvent)
{
    // Any press first commits a running edit.
    hideEditor(true);
    if (AEvent->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(AEvent);
        return;
    }
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    const QPoint pos = AEvent->position().toPoint();
    m_pressPos = pos;
    bool isColumn = false;
    int index = -1;
    // A press near a border starts a drag rather than a selection.
    if (sizingBorderAt(pos, isColumn, index)) {
        m_state = isColumn ? State::ColSizing : State::RowSizing;
        m_sizingIndex = index;
        // Each move sets the size to this start size plus the pointer's distance from the press
        // point.
        m_sizingStart = isColumn ? m_colWidths[index] : m_rowHeights[index];
        return;
    }
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    if (cell.X < 0 || cell.Y < 0) {
        m_state = State::Normal;
        return;
    }
    // The header click is only remembered here; mouseReleaseEvent raises it.
    if (cell.X < m_fixedCols || cell.Y < m_fixedRows) {
        m_state = State::HeaderClicking;
        m_clickCell = cell;
        return;
    }
    const bool rangeSelect = m_options.testFlag(goRangeSelect);
    m_state = rangeSelect ? State::Selecting : State::Normal;
    // Shift keeps the anchor, extending the selection, only with goRangeSelect.
    moveTo(cell.X, cell.Y, rangeSelect && AEvent->modifiers().testFlag(Qt::ShiftModifier));
}

void TStringGrid::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    switch (m_state) {
    case State::ColSizing:
    case State::RowSizing: {
        const bool isColumn = m_state == State::ColSizing;
        // Example: start 64 and the pointer moved 80 pixels left gives max(0, -16) = 0.
        const int size = std::max(
            0, m_sizingStart + (isColumn ? pos.x() - m_pressPos.x() : pos.y() - m_pressPos.y()));
        // Only a real change resizes and raises HeaderSizing.
        if (size != (isColumn ? m_colWidths[m_sizingIndex] : m_rowHeights[m_sizingIndex])) {
            if (isColumn)
                SetColWidths(m_sizingIndex, size);
            else
                SetRowHeights(m_sizingIndex, size);
            HeaderSizing(isColumn, m_sizingIndex, size);
        }
        break;
    }
    case State::Selecting:
        if (AEvent->buttons().testFlag(Qt::LeftButton) && m_col >= 0) {
            // The scrolled cell nearest to the pointer.
            const auto& cs = colStarts();
            const auto& rs = rowStarts();
            // The point is clamped into the scrolled part of the viewport, so dragging over fixed
            // cells or outside picks the nearest scrolled cell. A point beyond the last column or
            // row yields -1, which becomes the last one.
            const int x = std::max(cs[m_fixedCols], std::min(pos.x(), viewport()->width() - 1));
            const int y = std::max(rs[m_fixedRows], std::min(pos.y(), viewport()->height() - 1));
            int col = colAt(x);
            int row = rowAt(y);
            col = col < 0 ? m_colCount - 1 : std::max(col, m_fixedCols);
            row = row < 0 ? m_rowCount - 1 : std::max(row, m_fixedRows);
            if (col != m_col || row != m_row)
                moveTo(col, row, true);
        }
        break;
    default:
        // In Normal and HeaderClicking the pointer only updates the sizing cursor.
        updateHoverCursor(pos);
        break;
    }
    if (OnMouseMove)
        OnMouseMove(this, AEvent->modifiers(), pos.x(), pos.y());
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    const QPoint pos = AEvent->position().toPoint();
    const State state = m_state;
    // The state is reset before the handlers run, so they see the grid in Normal.
    m_state = State::Normal;
    if (state == State::ColSizing || state == State::RowSizing) {
        if (OnHeaderSized)
            OnHeaderSized(this, state == State::ColSizing, m_sizingIndex);
        updateHoverCursor(pos);
    } else if (state == State::HeaderClicking && MouseCoord(pos.x(), pos.y()) == m_clickCell) {
        // A cell of a fixed row counts as a column header, including corner cells that are in both
        // a fixed row and a fixed column.
        const bool isColumn = m_clickCell.Y < m_fixedRows;
        if (OnHeaderClick)
            OnHeaderClick(this, isColumn, isColumn ? m_clickCell.X : m_clickCell.Y);
    }
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // The second press of a double click.
    mousePressEvent(AEvent);
    // Qt sends the second press as this event, which is why mousePressEvent runs first.
    if (AEvent->button() != Qt::LeftButton)
        return;
    if (OnDblClick)
        OnDblClick(this);
    const QPoint pos = AEvent->position().toPoint();
    // The editor opens only when the cell under the pointer is the current cell after that press.
    if (m_options.testFlag(goEditing) && m_col >= 0 &&
        MouseCoord(pos.x(), pos.y()) == TGridCoord{m_col, m_row})
        showEditor(nullptr);
}

void TStringGrid::keyPressEvent(QKeyEvent* AEvent)
{
    // Without a current cell, keys go to the scroll area, which can scroll the view.
    if (m_col < 0) {
        QAbstractScrollArea::keyPressEvent(AEvent);
        return;
    }
    const bool ctrl = AEvent->modifiers().testFlag(Qt::ControlModifier);
    m_keyExtending =
        AEvent->modifiers().testFlag(Qt::ShiftModifier) && m_options.testFlag(goRangeSelect);
    // The guard clears m_keyExtending on every return, so IsRangeSelecting reports keyboard
    // extension only while this key is handled.
    struct ExtendReset
    {
        bool& flag;
        ~ExtendReset() { flag = false; }
    } reset{m_keyExtending};

    switch (AEvent->key()) {
    case Qt::Key_Left:
        MoveNextSelectable(true, -1, 0);
        break;
    case Qt::Key_Right:
        MoveNextSelectable(true, 1, 0);
        break;
    case Qt::Key_Up:
        MoveNextSelectable(true, 0, -1);
        break;
    case Qt::Key_Down:
        MoveNextSelectable(true, 0, 1);
        break;
    case Qt::Key_PageUp:
        // A page is the number of wholly visible rows, at least 1.
        MoveNextSelectable(true, 0, -std::max(1, VisibleRowCount()));
        break;
    case Qt::Key_PageDown:
        MoveNextSelectable(true, 0, std::max(1, VisibleRowCount()));
        break;
    case Qt::Key_Home:
        // Home goes to the first scrolled column, and with Ctrl also to the first scrolled row.
        // End goes likewise to the last column and row.
        MoveNextSelectable(false, m_fixedCols, ctrl ? m_fixedRows : m_row);
        break;
    case Qt::Key_End:
        MoveNextSelectable(false, m_colCount - 1, ctrl ? m_rowCount - 1 : m_row);
        break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_options.testFlag(goEditing)) {
            // Ignored, Enter can reach the parent, for example a dialog's default button.
            AEvent->ignore();
            return;
        }
        showEditor(nullptr);
        break;
    default: {
        const QString text = AEvent->text();
        // A printable character without Ctrl opens the editor with that character as its text.
        if (m_options.testFlag(goEditing) && !ctrl && !text.isEmpty() && text.at(0).isPrint()) {
            showEditor(&text);
            break;
        }
        QAbstractScrollArea::keyPressEvent(AEvent);
        return;
    }
    }
    AEvent->accept();
}

void TStringGrid::HeaderSizing(bool IsColumn, int AIndex, int ASize)
{
    if (OnHeaderSizing)
        OnHeaderSizing(this, IsColumn, AIndex, ASize);
}

void TStringGrid::focusInEvent(QFocusEvent* AEvent)
{
    QAbstractScrollArea::focusInEvent(AEvent);
    // The current cell is repainted because its look depends on the grid's focus.
    InvalidateCell(m_col, m_row);
    accessibleCurrent(); // after the grid's own focus event: the cell is the focus
}

void TStringGrid::focusOutEvent(QFocusEvent* AEvent)
{
    QAbstractScrollArea::focusOutEvent(AEvent);
    // The current cell is repainted to drop its focused look.
    InvalidateCell(m_col, m_row);
}

} // namespace vistemar
