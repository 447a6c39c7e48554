// TStringGrid's geometry: column and row positions, hit tests, the first column and row in
// view, cell rectangles, scrolling a cell into view and the scroll bars' ranges.
#include "ui/stringgrid.h"

#include <QScrollBar>
#include <algorithm>

namespace vistemar {

namespace {

// Scroll bar of one axis. With smooth scrolling its value is a pixel offset into the
// scrolled part; otherwise it counts the scrolled columns (rows) left out at the start.
void configureBar(QScrollBar* ABar, const std::vector<int>& AStarts, int AFixed, int ACount,
                  int AViewSize, bool ASmooth, int AStep)
{
    const int avail = std::max(0, AViewSize - AStarts[AFixed]);
    if (ASmooth) {
        const int content = AStarts[ACount] - AStarts[AFixed];
        ABar->setRange(0, std::max(0, content - avail));
        ABar->setPageStep(std::max(1, avail));
        ABar->setSingleStep(std::max(1, AStep));
        return;
    }
    // The last position is the first index from which the rest fits into the view.
    const auto first = std::lower_bound(AStarts.begin() + AFixed, AStarts.begin() + ACount + 1,
                                        AStarts[ACount] - avail);
    ABar->setRange(0, int(first - AStarts.begin()) - AFixed);
    ABar->setPageStep(std::max(1, avail / std::max(1, AStep)));
    ABar->setSingleStep(1);
}

} // namespace

// --- geometry ----------------------------------------------------------------------------

const std::vector<int>& TStringGrid::colStarts() const
{
    // The positions are rebuilt only while m_colStartsDirty is set, so a change to column widths
    // or ColCount must raise that flag or hit tests and painting use stale positions. The vector
    // has ColCount + 1 entries and the last is the total width. Example: widths 64, 80 and 64 give
    // 0, 64, 144, 208. It reads m_colWidths[c] for each c below m_colCount, so that vector must be
    // at least that long.
    if (m_colStartsDirty) {
        m_colStarts.resize(std::size_t(m_colCount) + 1);
        int x = 0;
        for (int c = 0; c < m_colCount; ++c) {
            m_colStarts[c] = x;
            x += m_colWidths[c];
        }
        m_colStarts[m_colCount] = x;
        m_colStartsDirty = false;
    }
    return m_colStarts;
}

// Same cache as colStarts for rows: RowCount + 1 entries, rebuilt only while m_rowStartsDirty is
// set.
const std::vector<int>& TStringGrid::rowStarts() const
{
    if (m_rowStartsDirty) {
        m_rowStarts.resize(std::size_t(m_rowCount) + 1);
        int y = 0;
        for (int r = 0; r < m_rowCount; ++r) {
            m_rowStarts[r] = y;
            y += m_rowHeights[r];
        }
        m_rowStarts[m_rowCount] = y;
        m_rowStartsDirty = false;
    }
    return m_rowStarts;
}

// The pixels by which the scrolled columns are shifted left. In whole-column mode the bar value
// counts skipped columns and is turned into their total width; the min keeps a bar value past the
// end from indexing beyond the table. Example: one fixed column, widths 64, value 2 gives
// starts[3] - starts[1] = 128.
int TStringGrid::offsetX() const
{
    const int value = horizontalScrollBar()->value();
    if (m_options.testFlag(goSmoothScroll))
        return value;
    const auto& starts = colStarts();
    return starts[std::min(m_fixedCols + value, m_colCount)] - starts[m_fixedCols];
}

int TStringGrid::offsetY() const
{
    const int value = verticalScrollBar()->value();
    if (m_options.testFlag(goSmoothScroll))
        return value;
    const auto& starts = rowStarts();
    return starts[std::min(m_fixedRows + value, m_rowCount)] - starts[m_fixedRows];
}

// Fixed columns never move. Scrolled columns are shifted by offsetX, so their x can fall under the
// fixed columns or below 0.
int TStringGrid::colX(int ACol) const
{
    return colStarts()[ACol] - (ACol >= m_fixedCols ? offsetX() : 0);
}

int TStringGrid::rowY(int ARow) const
{
    return rowStarts()[ARow] - (ARow >= m_fixedRows ? offsetY() : 0);
}

// The item containing APos: upper_bound finds the first start beyond APos, and the one before it
// holds APos. For equal starts it lands after all of them, so zero-width items are never returned.
// Example: starts 0, 64, 128, 192, fixed 1, APos 130 gives 2. The clamp maps positions at or past
// the end to the last item, and callers check that there is at least one scrolled item first.
int TStringGrid::firstScrolledAt(const std::vector<int>& AStarts, int AFixed, int ACount,
                                 int APos) const
{
    const auto it = std::upper_bound(AStarts.begin() + AFixed, AStarts.begin() + ACount + 1, APos);
    return std::clamp(int(it - AStarts.begin()) - 1, AFixed, ACount - 1);
}

int TStringGrid::colAt(int X) const
{
    const auto& starts = colStarts();
    if (X < 0)
        return -1;
    // Fixed columns do not scroll, so the client X is searched among their starts directly.
    if (X < starts[m_fixedCols]) {
        const auto it = std::upper_bound(starts.begin(), starts.begin() + m_fixedCols + 1, X);
        return int(it - starts.begin()) - 1;
    }
    const int pos = X + offsetX();
    // No scrolled columns, or a point right of the last column.
    if (m_colCount == m_fixedCols || pos >= starts[m_colCount])
        return -1;
    return firstScrolledAt(starts, m_fixedCols, m_colCount, pos);
}

int TStringGrid::rowAt(int Y) const
{
    const auto& starts = rowStarts();
    if (Y < 0)
        return -1;
    if (Y < starts[m_fixedRows]) {
        const auto it = std::upper_bound(starts.begin(), starts.begin() + m_fixedRows + 1, Y);
        return int(it - starts.begin()) - 1;
    }
    const int pos = Y + offsetY();
    if (m_rowCount == m_fixedRows || pos >= starts[m_rowCount])
        return -1;
    return firstScrolledAt(starts, m_fixedRows, m_rowCount, pos);
}

// The column at the scrolled part's left edge, found at content position starts[fixed] + offset.
// With no scrolled columns the result is ColCount.
int TStringGrid::LeftCol() const
{
    if (m_colCount == m_fixedCols)
        return m_fixedCols;
    const auto& starts = colStarts();
    return firstScrolledAt(starts, m_fixedCols, m_colCount, starts[m_fixedCols] + offsetX());
}

int TStringGrid::TopRow() const
{
    if (m_rowCount == m_fixedRows)
        return m_fixedRows;
    const auto& starts = rowStarts();
    return firstScrolledAt(starts, m_fixedRows, m_rowCount, starts[m_fixedRows] + offsetY());
}

// The index is clamped to the scrolled columns and turned into a bar value in the bar's unit:
// pixels or a column count. QScrollBar::setValue clamps to its range, so a column past the last
// scroll position stops there.
void TStringGrid::SetLeftCol(int AValue)
{
    if (m_colCount == m_fixedCols)
        return;
    AValue = std::clamp(AValue, m_fixedCols, m_colCount - 1);
    const auto& starts = colStarts();
    horizontalScrollBar()->setValue(m_options.testFlag(goSmoothScroll)
                                        ? starts[AValue] - starts[m_fixedCols]
                                        : AValue - m_fixedCols);
}

void TStringGrid::SetTopRow(int AValue)
{
    if (m_rowCount == m_fixedRows)
        return;
    AValue = std::clamp(AValue, m_fixedRows, m_rowCount - 1);
    const auto& starts = rowStarts();
    verticalScrollBar()->setValue(m_options.testFlag(goSmoothScroll)
                                      ? starts[AValue] - starts[m_fixedRows]
                                      : AValue - m_fixedRows);
}

// Columns are walked from LeftCol until one crosses the right edge. One starting left of the fixed
// width, i.e. a partly hidden LeftCol, is not counted.
int TStringGrid::VisibleColCount() const
{
    const int fixedWidth = colStarts()[m_fixedCols];
    const int width = viewport()->width();
    int count = 0;
    for (int c = LeftCol(); c < m_colCount; ++c) {
        const int x = colX(c);
        if (x + m_colWidths[c] > width)
            break;
        if (x >= fixedWidth)
            ++count;
    }
    return count;
}

int TStringGrid::VisibleRowCount() const
{
    const int fixedHeight = rowStarts()[m_fixedRows];
    const int height = viewport()->height();
    int count = 0;
    for (int r = TopRow(); r < m_rowCount; ++r) {
        const int y = rowY(r);
        if (y + m_rowHeights[r] > height)
            break;
        if (y >= fixedHeight)
            ++count;
    }
    return count;
}

// Indexes are clamped into the grid, with right at least left and bottom at least top, so
// out-of-range arguments give the nearest cells' rectangle. A grid without columns or rows gives
// an empty QRect.
QRect TStringGrid::RangeRect(int ALeft, int ATop, int ARight, int ABottom) const
{
    if (m_colCount == 0 || m_rowCount == 0)
        return {};
    ALeft = std::clamp(ALeft, 0, m_colCount - 1);
    ARight = std::clamp(ARight, ALeft, m_colCount - 1);
    ATop = std::clamp(ATop, 0, m_rowCount - 1);
    ABottom = std::clamp(ABottom, ATop, m_rowCount - 1);
    const int left = colX(ALeft);
    const int top = rowY(ATop);
    return QRect(left, top, colX(ARight) + m_colWidths[ARight] - left,
                 rowY(ABottom) + m_rowHeights[ABottom] - top);
}

QRect TStringGrid::CellRect(int ACol, int ARow) const
{
    if (!validCell(ACol, ARow))
        return {};
    QRect rect = RangeRect(ACol, ARow, ACol, ARow);
    CellExtent(ACol, ARow, rect);
    return rect;
}

// The base grid paints each cell in its own rectangle.
void TStringGrid::CellExtent(int, int, QRect&) const {}

void TStringGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const
{
    ACol = colAt(X);
    ARow = rowAt(Y);
}

TGridCoord TStringGrid::MouseCoord(int X, int Y) const
{
    return {colAt(X), rowAt(Y)};
}

// Maps into viewport coordinates, the coordinate system all geometry here uses.
QPoint TStringGrid::ScreenToClient(const QPoint& AGlobal) const
{
    return viewport()->mapFromGlobal(AGlobal);
}

void TStringGrid::scrollIntoView(int ACol, int ARow)
{
    const bool smooth = m_options.testFlag(goSmoothScroll);
    // One axis: moves the scroll bar so that item i lies wholly in the scrolled part when
    // it fits, else so that it starts there.
    const auto reveal = [smooth](QScrollBar* bar, const std::vector<int>& starts, int fixed,
                                 int index, int offset, int viewSize) {
        // Fixed items are always in view.
        if (index < fixed)
            return;
        // avail is the viewport size left after the fixed items; begin and end are the item's
        // edges within the scrolled content.
        const int avail = std::max(0, viewSize - starts[fixed]);
        const int begin = starts[index] - starts[fixed];
        const int end = starts[index + 1] - starts[fixed];
        // Already wholly inside [offset, offset + avail).
        if (begin >= offset && end <= offset + avail)
            return;
        if (smooth) {
            // Left of the view: align its start. Otherwise align its end with the view's end, but
            // not past its start, so an item wider than avail starts at the edge. Example: avail
            // 236, begin 384, end 448 gives min(384, 212) = 212.
            bar->setValue(begin < offset ? begin : std::min(begin, end - avail));
            return;
        }
        if (begin < offset) {
            bar->setValue(index - fixed);
            return;
        }
        // Forward in whole-item mode: the smallest first index from which the item still ends
        // within avail. This is the same search configureBar uses for the bar's maximum, and the
        // item itself is the upper bound.
        const auto first = std::lower_bound(starts.begin() + fixed, starts.begin() + index + 1,
                                            starts[index + 1] - avail);
        bar->setValue(int(first - starts.begin()) - fixed);
    };
    if (ACol >= 0 && ACol < m_colCount)
        reveal(horizontalScrollBar(), colStarts(), m_fixedCols, ACol, offsetX(),
               viewport()->width());
    if (ARow >= 0 && ARow < m_rowCount)
        reveal(verticalScrollBar(), rowStarts(), m_fixedRows, ARow, offsetY(),
               viewport()->height());
}

void TStringGrid::updateScrollBars()
{
    // Inside BeginUpdate/EndUpdate the work is only flagged in m_layoutPending.
    if (m_updateCount > 0) {
        m_layoutPending = true;
        return;
    }
    const bool smooth = m_options.testFlag(goSmoothScroll);
    // Step sizes come from the default width and height, not from the items' own sizes.
    configureBar(horizontalScrollBar(), colStarts(), m_fixedCols, m_colCount, viewport()->width(),
                 smooth, m_defaultColWidth);
    configureBar(verticalScrollBar(), rowStarts(), m_fixedRows, m_rowCount, viewport()->height(),
                 smooth, m_defaultRowHeight);
}

void TStringGrid::layoutChanged()
{
    // The bars are fixed first so that the repaint and the editor's placement use the offsets of
    // the new ranges.
    updateScrollBars();
    InvalidateGrid();
    if (m_editing)
        EditorShow(false);
}

} // namespace vistemar
