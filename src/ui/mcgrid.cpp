/*
 * Makes a string grid show rectangular blocks of cells as single cells by asking the owner's merge
 * handler for a cell's block whenever one is needed. GetMergeRect normalizes and cuts that answer
 * to the grid. The other overrides route text reads and writes, cell extents, the selected look,
 * the editor's place and arrow moves through the block. While the handler runs, m_mergeLock is
 * above zero, so GetCells returns each cell's own text and does not ask the handler again. A mouse
 * release then raises columns and rows to the set minimums.
 */
#include "ui/mcgrid.h"

#include <QLineEdit>
#include <utility>

namespace vistemar {

TMCStringGrid::TMCStringGrid(QWidget* AOwner)
    : TStringGrid(AOwner)
{}

bool TMCStringGrid::spanning() const
{
    // Both are needed: without a handler there is no rule to ask, and without the flag every cell
    // stands on its own.
    return Options().testFlag(goColSpanning) && OnMergeCells;
}

bool TMCStringGrid::GetMergeRect(int ACol, int ARow, int& ALeft, int& ATop, int& ARight,
                                 int& ABottom) const
{
    // The bounds start as the cell itself, which is both the handler's input and the answer on
    // every early return.
    ALeft = ARight = ACol;
    ATop = ABottom = ARow;
    if (!spanning())
        return false;
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        return false;
    {
        // Released also when the handler throws, so that redirection keeps working.
        struct Lock
        {
            int& count;
            explicit Lock(int& ACount)
                : count(ACount)
            {
                ++count;
            }
            ~Lock() { --count; }
        } lock(m_mergeLock);
        // The const_cast is needed because the handler takes a non-const Sender while this method
        // is const; the lock counter is mutable for the same reason.
        OnMergeCells(const_cast<TMCStringGrid*>(this), ACol, ARow, ALeft, ATop, ARight, ABottom);
    }
    // The handler may give the bounds in either order; for example, left 5 and right 2 become
    // 2..5.
    if (ALeft > ARight)
        std::swap(ALeft, ARight);
    if (ATop > ABottom)
        std::swap(ATop, ABottom);
    // The block is cut to the grid; for example, columns -1..3 in a grid of 3 columns become 0..2.
    ALeft = std::max(ALeft, 0);
    ATop = std::max(ATop, 0);
    ARight = std::min(ARight, ColCount() - 1);
    ABottom = std::min(ABottom, RowCount() - 1);
    // A block that does not hold the cell after cutting is dropped, so a wrong answer leaves the
    // cell on its own instead of redirecting it elsewhere.
    if (ACol < ALeft || ACol > ARight || ARow < ATop || ARow > ABottom) {
        ALeft = ARight = ACol;
        ATop = ABottom = ARow;
        return false;
    }
    // A block of one cell counts as not merged.
    return ALeft != ARight || ATop != ABottom;
}

QString TMCStringGrid::GetCells(int ACol, int ARow) const
{
    int left, top, right, bottom;
    // While the handler runs, reads are not redirected, so the handler can read each cell's own
    // text without calling itself again.
    if (m_mergeLock == 0 && GetMergeRect(ACol, ARow, left, top, right, bottom))
        return TStringGrid::GetCells(left, top);
    return TStringGrid::GetCells(ACol, ARow);
}

void TMCStringGrid::CellExtent(int ACol, int ARow, QRect& ARect) const
{
    int left, top, right, bottom;
    // A cell outside any block keeps the extent the caller passed in.
    if (GetMergeRect(ACol, ARow, left, top, right, bottom))
        ARect = RangeRect(left, top, right, bottom);
}

// A block holding the current cell looks selected and focused whichever of its cells it
// is painted from.
void TMCStringGrid::PrepareCanvas(int ACol, int ARow, TGridDrawState AState)
{
    // The current cell already gets the selected and focused state from the base grid.
    if (ACol != Col() || ARow != Row()) {
        int left, top, right, bottom;
        if (GetMergeRect(ACol, ARow, left, top, right, bottom) && Col() >= left && Col() <= right &&
            Row() >= top && Row() <= bottom)
            AState |= TGridDrawState(gdSelected) | gdFocused;
    }
    TStringGrid::PrepareCanvas(ACol, ARow, AState);
}

void TMCStringGrid::DrawCellText(int ACol, int ARow, const QRect& ARect, TGridDrawState AState,
                                 const QString& AText)
{
    bool handled = false;
    if (OnDrawCelLText)
        OnDrawCelLText(this, ACol, ARow, ARect, AState, AText, handled);
    if (!handled)
        TStringGrid::DrawCellText(ACol, ARow, ARect, AState, AText);
}

void TMCStringGrid::SetEditText(int ACol, int ARow, const QString& AValue)
{
    int left, top, right, bottom;
    if (GetMergeRect(ACol, ARow, left, top, right, bottom))
        TStringGrid::SetEditText(left, top, AValue);
    else
        TStringGrid::SetEditText(ACol, ARow, AValue);
}

void TMCStringGrid::EditorShow(bool ASelectAll)
{
    TStringGrid::EditorShow(ASelectAll);
    // Only the flag is tested here, not a handler, so the editor is placed this way whenever
    // goColSpanning is set.
    if (Options().testFlag(goColSpanning) && Editor()) {
        const QRect rect = CellRect(Col(), Row());
        Editor()->setGeometry(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1);
    }
}

// Blocks may reach beyond the cells the base grid repaints while a border moves.
void TMCStringGrid::HeaderSizing(bool IsColumn, int AIndex, int ASize)
{
    TStringGrid::HeaderSizing(IsColumn, AIndex, ASize);
    if (spanning())
        InvalidateGrid();
}

// An arrow key pressed in a block goes to the first cell beyond the block.
bool TMCStringGrid::MoveNextSelectable(bool Relative, int DCol, int DRow)
{
    int left, top, right, bottom;
    if (Relative && GetMergeRect(Col(), Row(), left, top, right, bottom)) {
        // Only the first nonzero delta is widened. For example, with a block over columns 2..4 and
        // the current cell at column 3, right gives 4-3+1 = 2 and lands on column 5, and left
        // gives 2-3-1 = -2 and lands on column 1.
        if (DCol > 0)
            DCol = right - Col() + 1;
        else if (DCol < 0)
            DCol = left - Col() - 1;
        else if (DRow > 0)
            DRow = bottom - Row() + 1;
        else if (DRow < 0)
            DRow = top - Row() - 1;
    }
    return TStringGrid::MoveNextSelectable(Relative, DCol, DRow);
}

// Blocks partly inside a changing range selection reach beyond the repainted cells.
void TMCStringGrid::NotifySelection(int ACol, int ARow)
{
    if (spanning() && IsRangeSelecting())
        InvalidateGrid();
    TStringGrid::NotifySelection(ACol, ARow);
}

// The end of a border drag (or any release): no column or row stays below the minimums.
void TMCStringGrid::mouseReleaseEvent(QMouseEvent* AEvent)
{
    TStringGrid::mouseReleaseEvent(AEvent);
    bool changed = false;
    if (Options().testFlag(goColSizing)) {
        // Fixed columns are raised too.
        for (int c = 0; c < ColCount(); ++c) {
            if (ColWidths(c) < m_minColWidth) {
                SetColWidths(c, m_minColWidth);
                changed = true;
            }
        }
    }
    if (Options().testFlag(goRowSizing)) {
        for (int r = 0; r < RowCount(); ++r) {
            if (RowHeights(r) < m_minRowHeight) {
                SetRowHeights(r, m_minRowHeight);
                changed = true;
            }
        }
    }
    // Repaints once after all the changes.
    if (changed)
        InvalidateGrid();
}

} // namespace vistemar
