// TStringGrid, its state: construction, the cell store with the column widths and row
// heights, the options, and the current cell with its range selection. The rest of the
// class: stringgrid_geometry.cpp (positions, scrolling), stringgrid_paint.cpp (the canvas,
// repainting and painting), stringgrid_input.cpp (the editor, mouse and keys).
#include "ui/stringgrid.h"

#include "ui/GridAccessible.h"

#include <QLineEdit>
#include <algorithm>

namespace vistemar {

namespace {

// Gives the clamped value, or -1 when the range is empty, because std::clamp needs low ≤ high. For
// example, 2 fixed columns out of 2 give low 2 and high 1, so the result is -1, which
// normalizeCurrent takes as no current cell.
int clampOrNone(int AValue, int ALow, int AHigh)
{
    if (ALow > AHigh)
        return -1;
    return std::clamp(AValue, ALow, AHigh);
}

int sign(int AValue)
{
    // Gives -1, 0 or 1: for example, 7 gives 1 and -3 gives -1.
    return (AValue > 0) - (AValue < 0);
}

} // namespace

// --- construction and contents -----------------------------------------------------------

TStringGrid::TStringGrid(QWidget* AOwner)
    : QAbstractScrollArea(AOwner)
{
    InstallGridAccessible();
    setFocusPolicy(Qt::StrongFocus);
    // The viewport is marked as painting every pixel itself, so Qt does not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    // The stores are sized to the starting counts before normalizeCurrent, which places the
    // current cell within them.
    m_colWidths.assign(m_colCount, m_defaultColWidth);
    m_rowHeights.assign(m_rowCount, m_defaultRowHeight);
    m_cells.resize(std::size_t(m_colCount) * std::size_t(m_rowCount));
    normalizeCurrent();
    updateScrollBars();
}

TStringGrid::~TStringGrid()
{
    if (m_editor)
        m_editor->removeEventFilter(this);
}

bool TStringGrid::validCell(int ACol, int ARow) const
{
    return ACol >= 0 && ARow >= 0 && ACol < m_colCount && ARow < m_rowCount;
}

void TStringGrid::resizeCells(int ACols, int ARows)
{
    // The cells are stored row by row, so a change in column count shifts every row's offset, and
    // the overlap is moved cell by cell. For example, going from 3 to 2 columns moves old cell
    // (1,1) from 1*3+1 = 4 to 1*2+1 = 3, and column 2 is dropped.
    std::vector<QString> cells(std::size_t(ACols) * std::size_t(ARows));
    const int cols = std::min(ACols, m_colCount);
    const int rows = std::min(ARows, m_rowCount);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            cells[std::size_t(r) * ACols + c] = std::move(m_cells[std::size_t(r) * m_colCount + c]);
    m_cells = std::move(cells);
}

void TStringGrid::SetColCount(int AValue)
{
    AValue = std::max(0, AValue);
    if (AValue == m_colCount)
        return;
    // The editor is closed before the shape changes, since its cell may vanish.
    hideEditor(true);
    resizeCells(AValue, m_rowCount);
    m_colCount = AValue;
    m_colWidths.resize(AValue, m_defaultColWidth);
    m_fixedCols = std::min(m_fixedCols, AValue);
    m_colStartsDirty = true;
    // The current cell is clamped into the new non-fixed area, or becomes -1,-1 when that area is
    // empty.
    normalizeCurrent();
    layoutChanged();
    accessibleChanged();
}

void TStringGrid::SetRowCount(int AValue)
{
    AValue = std::max(0, AValue);
    if (AValue == m_rowCount)
        return;
    hideEditor(true);
    resizeCells(m_colCount, AValue);
    m_rowCount = AValue;
    m_rowHeights.resize(AValue, m_defaultRowHeight);
    m_fixedRows = std::min(m_fixedRows, AValue);
    m_rowStartsDirty = true;
    normalizeCurrent();
    layoutChanged();
    accessibleChanged();
}

void TStringGrid::SetFixedCols(int AValue)
{
    AValue = std::clamp(AValue, 0, m_colCount);
    if (AValue == m_fixedCols)
        return;
    hideEditor(true);
    m_fixedCols = AValue;
    normalizeCurrent();
    layoutChanged();
    accessibleChanged();
}

void TStringGrid::SetFixedRows(int AValue)
{
    AValue = std::clamp(AValue, 0, m_rowCount);
    if (AValue == m_fixedRows)
        return;
    hideEditor(true);
    m_fixedRows = AValue;
    normalizeCurrent();
    layoutChanged();
    accessibleChanged();
}

void TStringGrid::SetDefaultColWidth(int AValue)
{
    // Every column is reset to the new default, not only columns added later.
    m_defaultColWidth = std::max(0, AValue);
    std::fill(m_colWidths.begin(), m_colWidths.end(), m_defaultColWidth);
    m_colStartsDirty = true;
    layoutChanged();
}

void TStringGrid::SetDefaultRowHeight(int AValue)
{
    m_defaultRowHeight = std::max(0, AValue);
    std::fill(m_rowHeights.begin(), m_rowHeights.end(), m_defaultRowHeight);
    m_rowStartsDirty = true;
    layoutChanged();
}

int TStringGrid::ColWidths(int ACol) const
{
    return ACol >= 0 && ACol < m_colCount ? m_colWidths[ACol] : 0;
}

void TStringGrid::SetColWidths(int ACol, int AValue)
{
    AValue = std::max(0, AValue);
    if (ACol < 0 || ACol >= m_colCount || m_colWidths[ACol] == AValue)
        return;
    // Invalidated under both the old and the new width, because every later column shifts.
    invalidateFrom(true, ACol);
    m_colWidths[ACol] = AValue;
    m_colStartsDirty = true;
    updateScrollBars();
    invalidateFrom(true, ACol);
    // A shown editor is placed again over its moved cell.
    if (m_editing)
        EditorShow(false);
}

int TStringGrid::RowHeights(int ARow) const
{
    return ARow >= 0 && ARow < m_rowCount ? m_rowHeights[ARow] : 0;
}

void TStringGrid::SetRowHeights(int ARow, int AValue)
{
    AValue = std::max(0, AValue);
    if (ARow < 0 || ARow >= m_rowCount || m_rowHeights[ARow] == AValue)
        return;
    invalidateFrom(false, ARow);
    m_rowHeights[ARow] = AValue;
    m_rowStartsDirty = true;
    updateScrollBars();
    invalidateFrom(false, ARow);
    if (m_editing)
        EditorShow(false);
}

void TStringGrid::SetOptions(TGridOptions AValue)
{
    if (AValue == m_options)
        return;
    // The left column and top row are taken before the change and set again after the scroll bars
    // are rebuilt, so switching smooth scrolling keeps the same cells in view.
    const bool smoothChanged = (AValue ^ m_options).testFlag(goSmoothScroll);
    const int leftCol = LeftCol();
    const int topRow = TopRow();
    if (!AValue.testFlag(goEditing))
        hideEditor(true);
    m_options = AValue;
    // Without range selection the anchor follows the current cell, so Selection is that one cell.
    if (!m_options.testFlag(goRangeSelect))
        m_anchor = {m_col, m_row};
    if (smoothChanged) {
        updateScrollBars();
        SetLeftCol(leftCol);
        SetTopRow(topRow);
    }
    InvalidateGrid();
}

void TStringGrid::SetFlat(bool AValue)
{
    if (AValue == m_flat)
        return;
    m_flat = AValue;
    InvalidateGrid();
}

QString TStringGrid::GetCells(int ACol, int ARow) const
{
    if (!validCell(ACol, ARow))
        return {};
    return m_cells[std::size_t(ARow) * m_colCount + ACol];
}

void TStringGrid::SetCells(int ACol, int ARow, const QString& AValue)
{
    if (!validCell(ACol, ARow))
        return;
    QString& cell = m_cells[std::size_t(ARow) * m_colCount + ACol];
    // An unchanged text causes no repaint and no accessibility notice.
    if (cell == AValue)
        return;
    cell = AValue;
    InvalidateCell(ACol, ARow);
    accessibleChanged();
}

void TStringGrid::Clean()
{
    // Clean empties the texts but keeps the counts and sizes.
    hideEditor(false);
    for (QString& cell : m_cells)
        cell.clear();
    InvalidateGrid();
    accessibleChanged();
}

void TStringGrid::Clear()
{
    BeginUpdate();
    Clean();
    // After emptying, only the fixed rows and columns remain.
    SetRowCount(m_fixedRows);
    SetColCount(m_fixedCols);
    EndUpdate();
}

// --- current cell and selection ----------------------------------------------------------

void TStringGrid::normalizeCurrent()
{
    m_col = clampOrNone(m_col, m_fixedCols, m_colCount - 1);
    m_row = clampOrNone(m_row, m_fixedRows, m_rowCount - 1);
    // The current cell has both coordinates or neither: with no non-fixed column or no non-fixed
    // row it becomes -1,-1.
    if (m_col < 0 || m_row < 0)
        m_col = m_row = -1;
    if (m_col < 0 || !m_options.testFlag(goRangeSelect)) {
        m_anchor = {m_col, m_row};
    } else {
        // The current cell exists here, so both ranges are non-empty and the clamp is valid.
        m_anchor.X = std::clamp(m_anchor.X, m_fixedCols, m_colCount - 1);
        m_anchor.Y = std::clamp(m_anchor.Y, m_fixedRows, m_rowCount - 1);
    }
}

void TStringGrid::SetCol(int AValue)
{
    // Without a current cell, SetCol does nothing.
    if (m_col < 0)
        return;
    setCurrent(std::clamp(AValue, m_fixedCols, m_colCount - 1), m_row, false);
}

void TStringGrid::SetRow(int AValue)
{
    if (m_row < 0)
        return;
    setCurrent(m_col, std::clamp(AValue, m_fixedRows, m_rowCount - 1), false);
}

TGridRect TStringGrid::Selection() const
{
    if (m_col < 0)
        return {};
    if (!m_options.testFlag(goRangeSelect))
        return {m_col, m_row, m_col, m_row};
    // For example, current (2,5) with anchor (4,3) gives Left 2, Top 3, Right 4, Bottom 5.
    return {std::min(m_col, m_anchor.X), std::min(m_row, m_anchor.Y), std::max(m_col, m_anchor.X),
            std::max(m_row, m_anchor.Y)};
}

void TStringGrid::setCurrent(int ACol, int ARow, bool AKeepAnchor)
{
    // The old selection is taken before anything moves, so its area can be repainted.
    const TGridRect oldSelection = Selection();
    const bool moved = ACol != m_col || ARow != m_row;
    if (moved && m_editing)
        hideEditor(true);
    if (moved && m_col >= 0)
        InvalidateCell(m_col, m_row);
    m_col = ACol;
    m_row = ARow;
    // The anchor stays only when asked and range selection is on; otherwise the selection shrinks
    // to the new cell.
    if (!AKeepAnchor || !m_options.testFlag(goRangeSelect))
        m_anchor = {ACol, ARow};
    const TGridRect newSelection = Selection();
    if (moved)
        InvalidateCell(ACol, ARow);
    if (newSelection != oldSelection) {
        if (oldSelection.Left >= 0)
            invalidateRect(RangeRect(oldSelection.Left, oldSelection.Top, oldSelection.Right,
                                     oldSelection.Bottom));
        invalidateRect(RangeRect(newSelection.Left, newSelection.Top, newSelection.Right,
                                 newSelection.Bottom));
    }
    // Scrolling, the OnSelection call and the accessibility notice happen only when the cell or
    // the selection changed.
    if (moved || newSelection != oldSelection) {
        scrollIntoView(ACol, ARow);
        NotifySelection(ACol, ARow);
        accessibleCurrent();
    }
}

void TStringGrid::moveTo(int ACol, int ARow, bool AKeepAnchor)
{
    // OnSelectCell can refuse the cell, and then nothing changes.
    if (SelectCell(ACol, ARow))
        setCurrent(ACol, ARow, AKeepAnchor);
}

bool TStringGrid::SelectCell(int ACol, int ARow)
{
    bool canSelect = true;
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, canSelect);
    return canSelect;
}

bool TStringGrid::MoveNextSelectable(bool Relative, int DCol, int DRow)
{
    if (m_col < 0)
        return false;
    // qint64 keeps the current cell plus a large delta from overflowing int before the clamp.
    qint64 col = DCol;
    qint64 row = DRow;
    if (Relative) {
        col += m_col;
        row += m_row;
    } else {
        // For an absolute target, the step is the direction from the current cell; for example,
        // from column 5 to target 2 the step is -1, so a refused column 2 tries 1, 0 and so on.
        DCol = sign(DCol - m_col);
        DRow = sign(DRow - m_row);
    }
    int nc = int(std::clamp<qint64>(col, m_fixedCols, m_colCount - 1));
    int nr = int(std::clamp<qint64>(row, m_fixedRows, m_rowCount - 1));
    const int stepCol = sign(DCol);
    const int stepRow = sign(DRow);
    // Refused cells are skipped in the step's direction. A zero step, or walking out of the
    // non-fixed area, gives false and leaves the current cell as it was.
    while (!SelectCell(nc, nr)) {
        if (stepCol == 0 && stepRow == 0)
            return false;
        nc += stepCol;
        nr += stepRow;
        if (nc < m_fixedCols || nc >= m_colCount || nr < m_fixedRows || nr >= m_rowCount)
            return false;
    }
    // The anchor is kept while m_keyExtending is set.
    setCurrent(nc, nr, m_keyExtending);
    return true;
}

void TStringGrid::NotifySelection(int ACol, int ARow)
{
    if (OnSelection)
        OnSelection(this, ACol, ARow);
}

TGridDrawState TStringGrid::GetGridDrawState(int ACol, int ARow) const
{
    // Fixed cells get only gdFixed.
    if (ACol < m_fixedCols || ARow < m_fixedRows)
        return gdFixed;
    if (ACol == m_col && ARow == m_row)
        return TGridDrawState(gdSelected) | gdFocused;
    // Other cells inside the range selection look selected but not focused.
    if (m_options.testFlag(goRangeSelect) && Selection().Contains(ACol, ARow))
        return gdSelected;
    return {};
}

} // namespace vistemar
