// "График дня": the day's grid as the schedule shows it (masters down, the day's columns
// across, each work a block with its text), scaled to the width of the page and split over
// pages by masters, with the header row of times on every page.

#include "PageFrame.h"
#include "PrintDay.h"
#include "PrintLayout.h"

#include <QLocale>
#include <QPainter>

namespace vistemar::print_detail {

namespace {

class TSchedulePages : public TPages
{
public:
    TSchedulePages(const TPageFrame& frame, const TPrintDay& day);
    int PageCount() const override { return int(m_pageStarts.size()); }
    void Paint(QPainter& p, int index) const override;

private:
    // The left edge of a column (1 .. last column + 1) of the day.
    qreal colX(int col) const { return m_timeLeft + (col - 1) * m_colWidth; }
    void paintHeaderRow(QPainter& p, qreal top) const;
    void paintRow(QPainter& p, int row, qreal top) const;

    const TPageFrame& m_frame;
    const TPrintDay& m_day;
    QFont m_font;
    QFont m_bold;
    qreal m_pad;
    qreal m_headerHeight; // the row of times
    qreal m_rowHeight;    // a master's row: three lines of text, as on screen
    qreal m_timeLeft;     // where column 1 begins
    qreal m_colWidth;     // every column of the day is as wide
    QString m_dateText;
    QVector<PrintLayout::TPlacedLabel> m_labels;
    QVector<int> m_labelCols;  // by label index: the column whose label it is
    QVector<int> m_pageStarts; // first layout row of each page
    int m_rowsEnd;             // one past the last master row
};

TSchedulePages::TSchedulePages(const TPageFrame& frame, const TPrintDay& day)
    : m_frame(frame)
    , m_day(day)
    , m_font(frame.Font(8))
    , m_bold(frame.Font(8, true))
    , m_pad(frame.Pt(2.5))
    , m_rowsEnd(day.Layout.RowCount())
{
    const TDayLayout& layout = day.Layout;
    const QFontMetricsF fm = frame.Metrics(m_font);
    const QFontMetricsF bold = frame.Metrics(m_bold);
    const QRectF body = frame.Body();
    m_headerHeight = fm.height() + 2 * m_pad;
    m_rowHeight = 3 * fm.height() + 2 * m_pad;

    // The names' column takes what the longest name needs, at most a quarter of the width;
    // the day's columns share the rest.
    m_dateText =
        QLocale(QLocale::Russian, QLocale::Russia).toString(day.Date, QLocale::ShortFormat);
    qreal nameWidth = bold.horizontalAdvance(m_dateText);
    for (int r = layout.FixedRows; r < m_rowsEnd; ++r)
        nameWidth = std::max(nameWidth, fm.horizontalAdvance(day.RowName.value(r)));
    nameWidth = std::min(nameWidth + 2 * m_pad, body.width() / 4);
    m_timeLeft = body.left() + nameWidth;
    m_colWidth = (body.right() - m_timeLeft) / std::max(1, layout.ColCount() - 1);

    // The time labels over their columns (a pair's label over both), as many as have room.
    QVector<qreal> centers;
    QVector<qreal> widths;
    for (int c = 1; c < layout.ColCount(); ++c) {
        const QString label = layout.TimeLabel(c);
        if (label.isEmpty())
            continue;
        const auto [left, right] = layout.LabelBlock(c);
        centers << (colX(left) + colX(right + 1)) / 2;
        widths << fm.horizontalAdvance(label);
        m_labelCols << c;
    }
    m_labels = PrintLayout::FittingLabels(centers, widths, m_pad, m_timeLeft + m_pad / 2,
                                          body.right() - m_pad / 2);

    const QVector<qreal> heights(m_rowsEnd - layout.FixedRows, m_rowHeight);
    for (int start : PrintLayout::SplitRows(heights, body.height() - m_headerHeight))
        m_pageStarts << start + layout.FixedRows;
    if (m_pageStarts.isEmpty())
        m_pageStarts << m_rowsEnd; // no masters: the header row alone
}

void TSchedulePages::paintHeaderRow(QPainter& p, qreal top) const
{
    const QRectF body = m_frame.Body();
    p.fillRect(QRectF(body.left(), top, body.width(), m_headerHeight), QColor(235, 235, 235));
    p.setPen(Qt::black);
    p.setFont(m_bold);
    p.drawText(QRectF(body.left(), top, m_timeLeft - body.left(), m_headerHeight), Qt::AlignCenter,
               m_dateText);
    p.setFont(m_font);
    const qreal baseline = top + m_pad + m_frame.Metrics(m_font).ascent();
    for (const PrintLayout::TPlacedLabel& label : m_labels)
        p.drawText(QPointF(label.Left, baseline),
                   m_day.Layout.TimeLabel(m_labelCols.at(label.Index)));
}

void TSchedulePages::paintRow(QPainter& p, int row, qreal top) const
{
    const TDayLayout& layout = m_day.Layout;
    const QRectF body = m_frame.Body();
    p.setPen(Qt::black);
    p.setFont(m_font);
    DrawClippedText(p,
                    QRectF(body.left() + m_pad, top + m_pad, m_timeLeft - body.left() - 2 * m_pad,
                           m_rowHeight - 2 * m_pad),
                    m_day.RowName.value(row));

    // Each work's run of cells is one block, as the schedule's merge rule makes it.
    const qreal inset = m_frame.Pt(1.5);
    const QPen border(Qt::black, m_frame.Pt(0.75));
    for (int c = 1; c < layout.ColCount(); ++c) {
        if (layout.DTIDAt(c, row) == 0)
            continue;
        int left = c;
        int rowTop = row;
        int right = c;
        int rowBottom = row;
        layout.MergeCells(c, row, left, rowTop, right, rowBottom);
        const QRectF block(colX(left), top + inset, colX(right + 1) - colX(left),
                           m_rowHeight - 2 * inset);
        p.setPen(border);
        p.setBrush(QColor(215, 215, 215));
        p.drawRect(block);
        QString text;
        for (int t = left; t <= right && text.isEmpty(); ++t)
            text = m_day.CellText(t, row);
        p.setPen(Qt::black);
        DrawClippedText(p, block.adjusted(m_pad, m_pad / 2, -m_pad / 2, -m_pad / 2), text);
        c = right;
    }
    p.setBrush(Qt::NoBrush);
}

void TSchedulePages::Paint(QPainter& p, int index) const
{
    const TDayLayout& layout = m_day.Layout;
    const QRectF body = m_frame.Body();
    const int first = m_pageStarts.at(index);
    const int end = index + 1 < m_pageStarts.size() ? m_pageStarts.at(index + 1) : m_rowsEnd;
    const qreal gridTop = body.top();
    const qreal rowsTop = gridTop + m_headerHeight;
    const qreal gridBottom = rowsTop + (end - first) * m_rowHeight;

    paintHeaderRow(p, gridTop);
    // A master's time off in light grey, as on the screen, under the rules and blocks.
    for (int r = first; r < end; ++r) {
        const qreal y = rowsTop + (r - first) * m_rowHeight;
        for (int c = 1; c < layout.ColCount(); ++c) {
            if (layout.IsOffCell(c, r))
                p.fillRect(QRectF(colX(c), y, colX(c + 1) - colX(c), m_rowHeight),
                           QColor(238, 238, 238));
        }
    }
    // Rules under the blocks: a line between masters and at each border of two slots (where
    // two neighbouring columns carry the same time).
    p.setPen(QPen(QColor(160, 160, 160), m_frame.Pt(0.5)));
    for (int r = first + 1; r < end; ++r) {
        const qreal y = rowsTop + (r - first) * m_rowHeight;
        p.drawLine(QPointF(body.left(), y), QPointF(body.right(), y));
    }
    for (int c = 1; c + 1 < layout.ColCount(); ++c) {
        if (layout.ColTime.value(c) == layout.ColTime.value(c + 1))
            p.drawLine(QPointF(colX(c + 1), rowsTop), QPointF(colX(c + 1), gridBottom));
    }
    for (int r = first; r < end; ++r)
        paintRow(p, r, rowsTop + (r - first) * m_rowHeight);

    p.setPen(QPen(Qt::black, m_frame.Pt(0.75)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(body.left(), gridTop, body.width(), gridBottom - gridTop));
    p.drawLine(QPointF(body.left(), rowsTop), QPointF(body.right(), rowsTop));
    p.drawLine(QPointF(m_timeLeft, gridTop), QPointF(m_timeLeft, gridBottom));
}

} // namespace

std::unique_ptr<TPages> SchedulePages(const TPageFrame& frame, const TPrintDay& day)
{
    return std::make_unique<TSchedulePages>(frame, day);
}

} // namespace vistemar::print_detail
