// "Листы мастеров": a page for each master with works on the day (more when the works do not
// fit one): the master's name and a table of the works by time, with the client, the
// telephone and the work's text.

#include "PageFrame.h"
#include "PrintDay.h"
#include "PrintLayout.h"

#include <QPainter>

namespace vistemar::print_detail {

namespace {

// The time of a work: "09:00–11:00"; the end's date too when it falls on another day, the
// begin alone without an end.
QString WorkTime(const TSheetWork& work)
{
    const QString begin = work.BeginDT.toString(QStringLiteral("HH:mm"));
    if (!work.EndDT.isValid())
        return begin;
    const QString format = work.EndDT.date() == work.BeginDT.date() ? QStringLiteral("HH:mm")
                                                                    : QStringLiteral("dd.MM HH:mm");
    return begin + QChar(0x2013) + work.EndDT.toString(format);
}

class TSheetPages : public TPages
{
public:
    TSheetPages(const TPageFrame& frame, const TPrintDay& day);
    int PageCount() const override { return std::max(1, int(m_pages.size())); }
    void Paint(QPainter& p, int index) const override;

private:
    // One printed page: works first .. end-1 of the master in `row`.
    struct TPage
    {
        int row = 0;
        int first = 0;
        int end = 0;
    };
    static constexpr int Columns = 4;
    QStringList cells(const TSheetWork& work) const
    {
        return {WorkTime(work), work.ClntNm, work.ClntTel, work.Txt};
    }
    void paintTableRow(QPainter& p, const QStringList& texts, qreal top, qreal height) const;

    const TPageFrame& m_frame;
    const TPrintDay& m_day;
    QFont m_font;
    QFont m_bold;
    QFont m_nameFont;
    qreal m_pad;
    qreal m_nameHeight;
    qreal m_headHeight;
    qreal m_colLeft[Columns + 1];
    QVector<QVector<qreal>> m_heights; // by layout row: the height of each work's line
    QVector<TPage> m_pages;
};

TSheetPages::TSheetPages(const TPageFrame& frame, const TPrintDay& day)
    : m_frame(frame)
    , m_day(day)
    , m_font(frame.Font(10))
    , m_bold(frame.Font(10, true))
    , m_nameFont(frame.Font(14, true))
    , m_pad(frame.Pt(3))
{
    const QFontMetricsF fm = frame.Metrics(m_font);
    const QFontMetricsF bold = frame.Metrics(m_bold);
    const QRectF body = frame.Body();
    m_nameHeight = frame.Metrics(m_nameFont).height() + frame.Pt(8);
    m_headHeight = bold.height() + 2 * m_pad;
    const QVector<int> rows = day.SheetRows();

    // The time and the telephone as wide as their widest text; the client and the text share
    // the rest, two to three.
    qreal timeWidth = std::max(
        bold.horizontalAdvance(QStringLiteral("Время")),
        fm.horizontalAdvance(QStringLiteral("00:00") + QChar(0x2013) + QStringLiteral("00:00")));
    qreal telWidth = bold.horizontalAdvance(QStringLiteral("Телефон"));
    for (int r : rows) {
        for (const TSheetWork& work : day.RowWorks.at(r)) {
            timeWidth = std::max(timeWidth, fm.horizontalAdvance(WorkTime(work)));
            telWidth = std::max(telWidth, fm.horizontalAdvance(work.ClntTel));
        }
    }
    // Within these widths a time or a telephone takes one line (unless cut to a quarter).
    const bool timeFits = timeWidth + 2 * m_pad <= body.width() / 4;
    const bool telFits = telWidth + 2 * m_pad <= body.width() / 4;
    timeWidth = std::min(timeWidth + 2 * m_pad, body.width() / 4);
    telWidth = std::min(telWidth + 2 * m_pad, body.width() / 4);
    const qreal rest = body.width() - timeWidth - telWidth;
    m_colLeft[0] = body.left();
    m_colLeft[1] = m_colLeft[0] + timeWidth;
    m_colLeft[2] = m_colLeft[1] + rest * 2 / 5;
    m_colLeft[3] = m_colLeft[2] + telWidth;
    m_colLeft[4] = body.right();

    // Each line as high as its tallest cell; a master's lines over as many pages as they need.
    const qreal available = body.height() - m_nameHeight - m_headHeight;
    m_heights.resize(day.RowWorks.size());
    for (int r : rows) {
        const QVector<TSheetWork>& works = day.RowWorks.at(r);
        QVector<qreal>& heights = m_heights[r];
        for (const TSheetWork& work : works) {
            const QStringList texts = cells(work);
            qreal h = fm.height();
            for (int c = 0; c < Columns; ++c) {
                if (((c == 0 && timeFits) || (c == 2 && telFits)) && !texts.at(c).contains(u'\n'))
                    continue;
                const QRectF room(0, 0, m_colLeft[c + 1] - m_colLeft[c] - 2 * m_pad, 1e9);
                h = std::max(
                    h,
                    fm.boundingRect(room, Qt::AlignLeft | Qt::TextWordWrap, texts.at(c)).height());
            }
            heights << std::min(h + 2 * m_pad, available);
        }
        const QVector<int> starts = PrintLayout::SplitRows(heights, available);
        for (int i = 0; i < starts.size(); ++i)
            m_pages << TPage{r, starts.at(i),
                             i + 1 < starts.size() ? starts.at(i + 1) : int(works.size())};
    }
}

void TSheetPages::paintTableRow(QPainter& p, const QStringList& texts, qreal top,
                                qreal height) const
{
    for (int c = 0; c < Columns; ++c)
        DrawClippedText(p,
                        QRectF(m_colLeft[c] + m_pad, top + m_pad,
                               m_colLeft[c + 1] - m_colLeft[c] - 2 * m_pad, height - 2 * m_pad),
                        texts.at(c));
}

void TSheetPages::Paint(QPainter& p, int index) const
{
    const QRectF body = m_frame.Body();
    p.setPen(Qt::black);
    if (m_pages.isEmpty()) {
        p.setFont(m_font);
        p.drawText(body, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Нет записей на этот день."));
        return;
    }
    const TPage& page = m_pages.at(index);
    const bool continued = page.first > 0;
    p.setFont(m_nameFont);
    p.drawText(
        QRectF(body.left(), body.top(), body.width(), m_nameHeight), Qt::AlignLeft | Qt::AlignTop,
        m_day.RowName.value(page.row) + (continued ? QStringLiteral(" (продолжение)") : QString()));

    const qreal tableTop = body.top() + m_nameHeight;
    p.fillRect(QRectF(body.left(), tableTop, body.width(), m_headHeight), QColor(225, 225, 225));
    p.setFont(m_bold);
    paintTableRow(p,
                  {QStringLiteral("Время"), QStringLiteral("Клиент"), QStringLiteral("Телефон"),
                   QStringLiteral("Текст")},
                  tableTop, m_headHeight);

    p.setFont(m_font);
    const QVector<TSheetWork>& works = m_day.RowWorks.at(page.row);
    const QVector<qreal>& heights = m_heights.at(page.row);
    qreal y = tableTop + m_headHeight;
    const QPen rule(QColor(150, 150, 150), m_frame.Pt(0.5));
    for (int i = page.first; i < page.end; ++i) {
        p.setPen(Qt::black);
        paintTableRow(p, cells(works.at(i)), y, heights.at(i));
        y += heights.at(i);
        p.setPen(rule);
        p.drawLine(QPointF(body.left(), y), QPointF(body.right(), y));
    }
    p.setPen(QPen(Qt::black, m_frame.Pt(0.75)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(body.left(), tableTop, body.width(), y - tableTop));
    p.drawLine(QPointF(body.left(), tableTop + m_headHeight),
               QPointF(body.right(), tableTop + m_headHeight));
    for (int c = 1; c < Columns; ++c)
        p.drawLine(QPointF(m_colLeft[c], tableTop), QPointF(m_colLeft[c], y));
}

} // namespace

std::unique_ptr<TPages> SheetPages(const TPageFrame& frame, const TPrintDay& day)
{
    return std::make_unique<TSheetPages>(frame, day);
}

} // namespace vistemar::print_detail
