#include "ui/stringgrid.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

namespace vistemar {

namespace {

constexpr int SizingTolerance = 3; // pixels either side of a border that start a drag

int clampOrNone(int AValue, int ALow, int AHigh)
{
    if (ALow > AHigh)
        return -1;
    return std::clamp(AValue, ALow, AHigh);
}

int sign(int AValue)
{
    return (AValue > 0) - (AValue < 0);
}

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

// --- TGridCanvas -------------------------------------------------------------------------

void TGridCanvas::FillRect(const QRect& ARect) const
{
    if (m_painter)
        m_painter->fillRect(ARect, BrushColor);
}

void TGridCanvas::TextRect(const QRect& ARect, int X, int Y, const QString& AText) const
{
    TextRect(ARect, X, Y, AText, TextStyle);
}

void TGridCanvas::TextRect(const QRect& ARect, int X, int Y, const QString& AText,
                           const TTextStyle& AStyle) const
{
    if (!m_painter || AText.isEmpty())
        return;
    QRect box = ARect;
    const Qt::Alignment horz = AStyle.Alignment & Qt::AlignHorizontal_Mask;
    const Qt::Alignment vert = AStyle.Layout & Qt::AlignVertical_Mask;
    if (horz == Qt::AlignLeft || horz == 0)
        box.setLeft(X);
    if (vert == Qt::AlignTop || vert == 0)
        box.setTop(Y);
    int flags = int(horz ? horz : Qt::AlignLeft) | int(vert ? vert : Qt::AlignTop);
    if (AStyle.SingleLine)
        flags |= Qt::TextSingleLine;
    else if (AStyle.WordBreak)
        flags |= Qt::TextWordWrap;
    if (!AStyle.Clipping)
        flags |= Qt::TextDontClip;
    m_painter->setFont(Font);
    m_painter->setPen(FontColor);
    m_painter->drawText(box, flags, AText);
}

// --- construction and contents -----------------------------------------------------------

TStringGrid::TStringGrid(QWidget* AOwner)
    : QAbstractScrollArea(AOwner)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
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
    hideEditor(true);
    resizeCells(AValue, m_rowCount);
    m_colCount = AValue;
    m_colWidths.resize(AValue, m_defaultColWidth);
    m_fixedCols = std::min(m_fixedCols, AValue);
    m_colStartsDirty = true;
    normalizeCurrent();
    layoutChanged();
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
}

void TStringGrid::SetDefaultColWidth(int AValue)
{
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
    invalidateFrom(true, ACol);
    m_colWidths[ACol] = AValue;
    m_colStartsDirty = true;
    updateScrollBars();
    invalidateFrom(true, ACol);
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
    const bool smoothChanged = (AValue ^ m_options).testFlag(goSmoothScroll);
    const int leftCol = LeftCol();
    const int topRow = TopRow();
    if (!AValue.testFlag(goEditing))
        hideEditor(true);
    m_options = AValue;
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
    if (cell == AValue)
        return;
    cell = AValue;
    InvalidateCell(ACol, ARow);
}

void TStringGrid::Clean()
{
    hideEditor(false);
    for (QString& cell : m_cells)
        cell.clear();
    InvalidateGrid();
}

void TStringGrid::Clear()
{
    BeginUpdate();
    Clean();
    SetRowCount(m_fixedRows);
    SetColCount(m_fixedCols);
    EndUpdate();
}

// --- current cell and selection ----------------------------------------------------------

void TStringGrid::normalizeCurrent()
{
    m_col = clampOrNone(m_col, m_fixedCols, m_colCount - 1);
    m_row = clampOrNone(m_row, m_fixedRows, m_rowCount - 1);
    if (m_col < 0 || m_row < 0)
        m_col = m_row = -1;
    if (m_col < 0 || !m_options.testFlag(goRangeSelect)) {
        m_anchor = {m_col, m_row};
    } else {
        m_anchor.X = std::clamp(m_anchor.X, m_fixedCols, m_colCount - 1);
        m_anchor.Y = std::clamp(m_anchor.Y, m_fixedRows, m_rowCount - 1);
    }
}

void TStringGrid::SetCol(int AValue)
{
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
    return {std::min(m_col, m_anchor.X), std::min(m_row, m_anchor.Y), std::max(m_col, m_anchor.X),
            std::max(m_row, m_anchor.Y)};
}

void TStringGrid::setCurrent(int ACol, int ARow, bool AKeepAnchor)
{
    const TGridRect oldSelection = Selection();
    const bool moved = ACol != m_col || ARow != m_row;
    if (moved && m_editing)
        hideEditor(true);
    if (moved && m_col >= 0)
        InvalidateCell(m_col, m_row);
    m_col = ACol;
    m_row = ARow;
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
    if (moved || newSelection != oldSelection) {
        scrollIntoView(ACol, ARow);
        NotifySelection(ACol, ARow);
    }
}

void TStringGrid::moveTo(int ACol, int ARow, bool AKeepAnchor)
{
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
    qint64 col = DCol;
    qint64 row = DRow;
    if (Relative) {
        col += m_col;
        row += m_row;
    } else {
        DCol = sign(DCol - m_col);
        DRow = sign(DRow - m_row);
    }
    int nc = int(std::clamp<qint64>(col, m_fixedCols, m_colCount - 1));
    int nr = int(std::clamp<qint64>(row, m_fixedRows, m_rowCount - 1));
    const int stepCol = sign(DCol);
    const int stepRow = sign(DRow);
    while (!SelectCell(nc, nr)) {
        if (stepCol == 0 && stepRow == 0)
            return false;
        nc += stepCol;
        nr += stepRow;
        if (nc < m_fixedCols || nc >= m_colCount || nr < m_fixedRows || nr >= m_rowCount)
            return false;
    }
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
    if (ACol < m_fixedCols || ARow < m_fixedRows)
        return gdFixed;
    if (ACol == m_col && ARow == m_row)
        return TGridDrawState(gdSelected) | gdFocused;
    if (m_options.testFlag(goRangeSelect) && Selection().Contains(ACol, ARow))
        return gdSelected;
    return {};
}

// --- geometry ----------------------------------------------------------------------------

const std::vector<int>& TStringGrid::colStarts() const
{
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

int TStringGrid::colX(int ACol) const
{
    return colStarts()[ACol] - (ACol >= m_fixedCols ? offsetX() : 0);
}

int TStringGrid::rowY(int ARow) const
{
    return rowStarts()[ARow] - (ARow >= m_fixedRows ? offsetY() : 0);
}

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
    if (X < starts[m_fixedCols]) {
        const auto it = std::upper_bound(starts.begin(), starts.begin() + m_fixedCols + 1, X);
        return int(it - starts.begin()) - 1;
    }
    const int pos = X + offsetX();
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
        if (index < fixed)
            return;
        const int avail = std::max(0, viewSize - starts[fixed]);
        const int begin = starts[index] - starts[fixed];
        const int end = starts[index + 1] - starts[fixed];
        if (begin >= offset && end <= offset + avail)
            return;
        if (smooth) {
            bar->setValue(begin < offset ? begin : std::min(begin, end - avail));
            return;
        }
        if (begin < offset) {
            bar->setValue(index - fixed);
            return;
        }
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
    if (m_updateCount > 0) {
        m_layoutPending = true;
        return;
    }
    const bool smooth = m_options.testFlag(goSmoothScroll);
    configureBar(horizontalScrollBar(), colStarts(), m_fixedCols, m_colCount, viewport()->width(),
                 smooth, m_defaultColWidth);
    configureBar(verticalScrollBar(), rowStarts(), m_fixedRows, m_rowCount, viewport()->height(),
                 smooth, m_defaultRowHeight);
}

void TStringGrid::layoutChanged()
{
    updateScrollBars();
    InvalidateGrid();
    if (m_editing)
        EditorShow(false);
}

// --- repainting --------------------------------------------------------------------------

void TStringGrid::BeginUpdate()
{
    if (m_updateCount++ == 0)
        viewport()->setUpdatesEnabled(false);
}

void TStringGrid::EndUpdate()
{
    if (m_updateCount == 0 || --m_updateCount > 0)
        return;
    viewport()->setUpdatesEnabled(true);
    if (m_layoutPending) {
        m_layoutPending = false;
        updateScrollBars();
    }
    viewport()->update();
}

void TStringGrid::InvalidateGrid()
{
    if (m_updateCount == 0)
        viewport()->update();
}

void TStringGrid::invalidateRect(const QRect& ARect)
{
    if (m_updateCount == 0 && isVisible() && !ARect.isEmpty())
        viewport()->update(ARect);
}

void TStringGrid::InvalidateCell(int ACol, int ARow)
{
    // The extent may ask the owner about merged cells: skip that when nothing is painted.
    if (m_updateCount == 0 && isVisible() && validCell(ACol, ARow))
        invalidateRect(CellRect(ACol, ARow));
}

// Everything from the given column (row) on moves when its size changes.
void TStringGrid::invalidateFrom(bool IsColumn, int AIndex)
{
    if (m_updateCount > 0 || !isVisible())
        return;
    const QRect all = viewport()->rect();
    if (IsColumn) {
        const int x = AIndex < m_fixedCols ? 0 : std::max(colStarts()[m_fixedCols], colX(AIndex));
        viewport()->update(all.adjusted(x, 0, 0, 0));
    } else {
        const int y = AIndex < m_fixedRows ? 0 : std::max(rowStarts()[m_fixedRows], rowY(AIndex));
        viewport()->update(all.adjusted(0, y, 0, 0));
    }
}

void TStringGrid::scrollContentsBy(int, int)
{
    viewport()->update();
    if (m_editing)
        EditorShow(false);
}

void TStringGrid::resizeEvent(QResizeEvent* AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    updateScrollBars();
}

// --- painting ----------------------------------------------------------------------------

void TStringGrid::paintEvent(QPaintEvent* AEvent)
{
    QPainter painter(viewport());
    m_canvas.m_painter = &painter;
    struct CanvasRelease
    {
        TGridCanvas& canvas;
        ~CanvasRelease() { canvas.m_painter = nullptr; }
    } release{m_canvas};

    const QRect dirty = AEvent->rect();
    const auto& cs = colStarts();
    const auto& rs = rowStarts();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int fixedWidth = cs[m_fixedCols];
    const int fixedHeight = rs[m_fixedRows];
    const int right =
        m_colCount > m_fixedCols ? std::max(fixedWidth, cs[m_colCount] - offsetX()) : fixedWidth;
    const int bottom =
        m_rowCount > m_fixedRows ? std::max(fixedHeight, rs[m_rowCount] - offsetY()) : fixedHeight;

    // The area beside the cells.
    const QColor background = palette().color(QPalette::Window);
    painter.fillRect(QRect(QPoint(right, 0), QPoint(width - 1, height - 1)) & dirty, background);
    painter.fillRect(QRect(QPoint(0, bottom), QPoint(std::min(right, width) - 1, height - 1)) &
                         dirty,
                     background);

    // Four regions (fixed and scrolled columns by fixed and scrolled rows), each clipped
    // so that a cell extending beyond its region does not cover the neighbouring one.
    const Band colBands[2] = {{0, m_fixedCols - 1, 0, std::min(fixedWidth, width)},
                              {LeftCol(), m_colCount - 1, fixedWidth, width}};
    const Band rowBands[2] = {{0, m_fixedRows - 1, 0, std::min(fixedHeight, height)},
                              {TopRow(), m_rowCount - 1, fixedHeight, height}};
    for (const Band& rows : rowBands) {
        for (const Band& cols : colBands) {
            if (rows.First > rows.Last || cols.First > cols.Last)
                continue;
            const QRect clip =
                QRect(QPoint(cols.From, rows.From), QPoint(cols.To - 1, rows.To - 1)) & dirty;
            if (clip.isEmpty())
                continue;
            const int firstCol = colAt(clip.left());
            const int firstRow = rowAt(clip.top());
            if (firstCol < 0 || firstRow < 0)
                continue; // beside the cells
            const int lastCol = colAt(clip.right()) < 0 ? cols.Last : colAt(clip.right());
            const int lastRow = rowAt(clip.bottom()) < 0 ? rows.Last : rowAt(clip.bottom());
            painter.setClipRect(clip);
            for (int r = firstRow; r <= lastRow; ++r)
                drawRow(r, firstCol, lastCol);
        }
    }

    if (hasFocus() && m_col >= 0 && !m_editing) {
        painter.setClipRect(QRect(QPoint(fixedWidth, fixedHeight), QPoint(width - 1, height - 1)) &
                            dirty);
        drawFocusRect(painter);
    }
}

// Walks the row from left to right. Each cell is painted in its extent, and the walk goes
// on with the first column right of that extent, so a cell extending over its neighbours
// is painted once per row, from the first of its columns in the walk.
void TStringGrid::drawRow(int ARow, int AFirstCol, int ALastCol)
{
    const int top = rowY(ARow);
    const int height = m_rowHeights[ARow];
    int col = AFirstCol;
    while (col <= ALastCol) {
        QRect rect(colX(col), top, m_colWidths[col], height);
        CellExtent(col, ARow, rect);
        if (!rect.isEmpty())
            drawCell(col, ARow, rect, GetGridDrawState(col, ARow));
        int next = col + 1;
        while (next <= ALastCol && colX(next) <= rect.right())
            ++next;
        col = next;
    }
}

void TStringGrid::drawCell(int ACol, int ARow, const QRect& ARect, TGridDrawState AState)
{
    PrepareCanvas(ACol, ARow, AState);
    m_canvas.FillRect(ARect);
    DrawCellText(ACol, ARow, ARect, AState, GetCells(ACol, ARow));
    drawCellGrid(ARect, AState);
}

// Grid lines are the last pixel column and row of a cell; fixed cells that are not flat
// get a light top and left edge as well.
void TStringGrid::drawCellGrid(const QRect& ARect, TGridDrawState AState)
{
    QPainter& painter = *m_canvas.m_painter;
    const bool fixed = AState.testFlag(gdFixed);
    const bool vert = m_options.testFlag(fixed ? goFixedVertLine : goVertLine);
    const bool horz = m_options.testFlag(fixed ? goFixedHorzLine : goHorzLine);
    if (fixed && !m_flat) {
        painter.setPen(palette().color(QPalette::Light));
        if (vert)
            painter.drawLine(ARect.left(), ARect.top(), ARect.left(), ARect.bottom() - 1);
        if (horz)
            painter.drawLine(ARect.left(), ARect.top(), ARect.right() - 1, ARect.top());
    }
    painter.setPen(fixed ? FixedGridLineColor : GridLineColor);
    if (vert)
        painter.drawLine(ARect.right(), ARect.top(), ARect.right(), ARect.bottom());
    if (horz)
        painter.drawLine(ARect.left(), ARect.bottom(), ARect.right(), ARect.bottom());
}

void TStringGrid::drawFocusRect(QPainter& APainter)
{
    const QRect cell = CellRect(m_col, m_row);
    // Inside the grid lines, one pixel in.
    const QRect frame(cell.left() + 1, cell.top() + 1, cell.width() - 4, cell.height() - 4);
    if (frame.width() < 0 || frame.height() < 0)
        return;
    QPen pen(palette().color(QPalette::HighlightedText));
    pen.setStyle(Qt::DotLine);
    APainter.setPen(pen);
    APainter.setBrush(Qt::NoBrush);
    APainter.drawRect(frame);
}

void TStringGrid::PrepareCanvas(int, int, TGridDrawState AState)
{
    const QPalette& pal = palette();
    m_canvas.Font = font();
    m_canvas.TextStyle = DefaultTextStyle;
    if (AState.testFlag(gdSelected)) {
        m_canvas.BrushColor = pal.color(QPalette::Highlight);
        m_canvas.FontColor = pal.color(QPalette::HighlightedText);
    } else if (AState.testFlag(gdFixed)) {
        m_canvas.BrushColor = pal.color(QPalette::Button);
        m_canvas.FontColor = pal.color(QPalette::ButtonText);
    } else {
        m_canvas.BrushColor = pal.color(QPalette::Base);
        m_canvas.FontColor = pal.color(QPalette::Text);
    }
}

void TStringGrid::DrawCellText(int, int, const QRect& ARect, TGridDrawState, const QString& AText)
{
    m_canvas.TextRect(ARect, ARect.left() + CellPadding, ARect.top() + CellPadding, AText);
}

// --- editing -----------------------------------------------------------------------------

QString TStringGrid::GetEditText(int ACol, int ARow) const
{
    QString value = GetCells(ACol, ARow);
    if (OnGetEditText)
        OnGetEditText(const_cast<TStringGrid*>(this), ACol, ARow, value);
    return value;
}

void TStringGrid::SetEditText(int ACol, int ARow, const QString& AValue)
{
    SetCells(ACol, ARow, AValue);
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, AValue);
}

void TStringGrid::SetEditorMode(bool AValue)
{
    if (AValue)
        showEditor(nullptr);
    else
        hideEditor(true);
}

void TStringGrid::showEditor(const QString* ATypedText)
{
    if (!m_options.testFlag(goEditing) || m_col < 0)
        return;
    if (!m_editor) {
        m_editor = new QLineEdit(viewport());
        m_editor->setFrame(false);
        m_editor->hide();
        m_editor->installEventFilter(this);
    }
    m_editing = true;
    m_editCell = {m_col, m_row};
    m_editor->setText(ATypedText ? *ATypedText : GetEditText(m_col, m_row));
    EditorShow(ATypedText == nullptr);
    InvalidateCell(m_col, m_row);
}

void TStringGrid::EditorShow(bool ASelectAll)
{
    if (!m_editor)
        return;
    const QRect rect = RangeRect(m_col, m_row, m_col, m_row);
    m_editor->setGeometry(rect.left(), rect.top(), rect.width() - 1, rect.height() - 1);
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
    const QString text = m_editor->text();
    const bool hadFocus = m_editor->hasFocus();
    m_editor->hide();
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
    if (m_options.testFlag(goColSizing) && APos.y() >= 0 && APos.y() < fixedHeight) {
        const auto near = [&](int c) {
            if (c < 0 || c >= m_colCount)
                return false;
            if (c < m_fixedCols && !m_options.testFlag(goFixedColSizing))
                return false;
            const int border = colX(c) + m_colWidths[c];
            return std::abs(APos.x() - border) <= SizingTolerance &&
                   (c < m_fixedCols || border > fixedWidth);
        };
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
        m_sizingCursor = true;
    } else if (m_sizingCursor) {
        // Back to whatever cursor the owner gave the grid.
        viewport()->unsetCursor();
        m_sizingCursor = false;
    }
}

void TStringGrid::mousePressEvent(QMouseEvent* AEvent)
{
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
    if (sizingBorderAt(pos, isColumn, index)) {
        m_state = isColumn ? State::ColSizing : State::RowSizing;
        m_sizingIndex = index;
        m_sizingStart = isColumn ? m_colWidths[index] : m_rowHeights[index];
        return;
    }
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    if (cell.X < 0 || cell.Y < 0) {
        m_state = State::Normal;
        return;
    }
    if (cell.X < m_fixedCols || cell.Y < m_fixedRows) {
        m_state = State::HeaderClicking;
        m_clickCell = cell;
        return;
    }
    const bool rangeSelect = m_options.testFlag(goRangeSelect);
    m_state = rangeSelect ? State::Selecting : State::Normal;
    moveTo(cell.X, cell.Y, rangeSelect && AEvent->modifiers().testFlag(Qt::ShiftModifier));
}

void TStringGrid::mouseMoveEvent(QMouseEvent* AEvent)
{
    const QPoint pos = AEvent->position().toPoint();
    switch (m_state) {
    case State::ColSizing:
    case State::RowSizing: {
        const bool isColumn = m_state == State::ColSizing;
        const int size = std::max(
            0, m_sizingStart + (isColumn ? pos.x() - m_pressPos.x() : pos.y() - m_pressPos.y()));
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
    m_state = State::Normal;
    if (state == State::ColSizing || state == State::RowSizing) {
        if (OnHeaderSized)
            OnHeaderSized(this, state == State::ColSizing, m_sizingIndex);
        updateHoverCursor(pos);
    } else if (state == State::HeaderClicking && MouseCoord(pos.x(), pos.y()) == m_clickCell) {
        const bool isColumn = m_clickCell.Y < m_fixedRows;
        if (OnHeaderClick)
            OnHeaderClick(this, isColumn, isColumn ? m_clickCell.X : m_clickCell.Y);
    }
}

void TStringGrid::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // The second press of a double click.
    mousePressEvent(AEvent);
    if (AEvent->button() != Qt::LeftButton)
        return;
    if (OnDblClick)
        OnDblClick(this);
    const QPoint pos = AEvent->position().toPoint();
    if (m_options.testFlag(goEditing) && m_col >= 0 &&
        MouseCoord(pos.x(), pos.y()) == TGridCoord{m_col, m_row})
        showEditor(nullptr);
}

void TStringGrid::keyPressEvent(QKeyEvent* AEvent)
{
    if (m_col < 0) {
        QAbstractScrollArea::keyPressEvent(AEvent);
        return;
    }
    const bool ctrl = AEvent->modifiers().testFlag(Qt::ControlModifier);
    m_keyExtending =
        AEvent->modifiers().testFlag(Qt::ShiftModifier) && m_options.testFlag(goRangeSelect);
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
        MoveNextSelectable(true, 0, -std::max(1, VisibleRowCount()));
        break;
    case Qt::Key_PageDown:
        MoveNextSelectable(true, 0, std::max(1, VisibleRowCount()));
        break;
    case Qt::Key_Home:
        MoveNextSelectable(false, m_fixedCols, ctrl ? m_fixedRows : m_row);
        break;
    case Qt::Key_End:
        MoveNextSelectable(false, m_colCount - 1, ctrl ? m_rowCount - 1 : m_row);
        break;
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_options.testFlag(goEditing)) {
            AEvent->ignore();
            return;
        }
        showEditor(nullptr);
        break;
    default: {
        const QString text = AEvent->text();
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
    InvalidateCell(m_col, m_row);
}

void TStringGrid::focusOutEvent(QFocusEvent* AEvent)
{
    QAbstractScrollArea::focusOutEvent(AEvent);
    InvalidateCell(m_col, m_row);
}

} // namespace vistemar
