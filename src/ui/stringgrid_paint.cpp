// TStringGrid's painting: the cell canvas, grouping and scheduling of repaints
// (BeginUpdate, Invalidate*), and the paint walk over the four bands of fixed and scrolled
// cells with the grid lines and the focus frame.
#include "ui/stringgrid.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace vistemar {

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
    flushAccessible();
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

} // namespace vistemar
