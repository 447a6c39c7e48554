#pragma once

// Inside the print library: the frame every printed page shares, and the pages of each
// printout. Not for callers outside src/print.

#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace vistemar {

struct TPrintDay;

namespace print_detail {

// The fonts and the frame of a printed page in the device's pixels: the header (the
// printout's title with the date on the left, the salon's name on the right, a rule under
// them) and the footer (the time of printing, the page number). Painting works in device
// pixels throughout; Pt converts from points.
class TPageFrame
{
public:
    TPageFrame(const QPagedPaintDevice& device, const TPrintDay& day, const QString& title);

    qreal Pt(qreal points) const { return points * m_dpi / 72.0; }
    // DejaVu Sans (Cyrillic, in Debian's fonts-dejavu-core) at the given size.
    QFont Font(qreal points, bool bold = false) const;
    QFontMetricsF Metrics(const QFont& font) const;
    // The page's paintable area and the part of it between header and footer.
    QRectF Page() const { return m_page; }
    QRectF Body() const { return m_body; }
    // Header and footer of page `page` (counted from 1) of `count`.
    void Paint(QPainter& p, int page, int count) const;

private:
    const QPagedPaintDevice& m_device;
    const TPrintDay& m_day;
    QString m_title;
    qreal m_dpi;
    QRectF m_page;
    QRectF m_body;
    QFont m_titleFont;
    QFont m_footFont;
    qreal m_headerHeight = 0;
    qreal m_footerHeight = 0;
};

// The pages of one printout, laid out before the first is painted (the footer counts them).
class TPages
{
public:
    virtual ~TPages() = default;
    virtual int PageCount() const = 0;
    // The body of page `index` (from 0), inside the frame's Body().
    virtual void Paint(QPainter& p, int index) const = 0;
};

std::unique_ptr<TPages> SchedulePages(const TPageFrame& frame, const TPrintDay& day);
std::unique_ptr<TPages> SheetPages(const TPageFrame& frame, const TPrintDay& day);

// Draws `text` inside `rect`, word-wrapped from its top left, cut at the rectangle's edges.
void DrawClippedText(QPainter& p, const QRectF& rect, const QString& text);

} // namespace print_detail
} // namespace vistemar
