/*
 * Paints the pages of a day's printout and writes them as a PDF. TPageFrame derives the fonts, the
 * page rectangle and the body rectangle from the device's paint area and resolution. PrintDayPages
 * lays out all pages of the chosen kind before painting, because each footer names the total.
 * Then, for every page, it paints the frame's header and footer, then the page body. WriteDayPdf
 * runs that painting into an in-memory buffer through a QPdfWriter and stores the result through
 * QSaveFile.
 */
#include "DayPrint.h"

#include "PageFrame.h"
#include "PrintDay.h"
#include "core/Exceptions.h"

#include <QBuffer>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace vistemar {

namespace print_detail {

namespace {

const QString kFontFamily = QStringLiteral("DejaVu Sans");

} // namespace

TPageFrame::TPageFrame(const QPagedPaintDevice& device, const TPrintDay& day, const QString& title)
    : m_device(device)
    , m_day(day)
    , m_title(title)
    , m_dpi(device.logicalDpiY())
{
    // The page rectangle starts at the origin, so every later coordinate is in device pixels
    // within the paint area. At 1200 dpi, Pt(12) is 12 * 1200 / 72 = 200 pixels.
    const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
    m_page = QRectF(0, 0, paint.width(), paint.height());
    m_titleFont = Font(12, true);
    m_footFont = Font(8);
    // The header is one title line plus 8pt. The rule sits 4pt above the header's end, so there is
    // 4pt of space both above and below it.
    m_headerHeight = Metrics(m_titleFont).height() + Pt(8);
    m_footerHeight = Metrics(m_footFont).height() + Pt(6);
    // The body is the page minus the header and the footer; TPages paint inside this rectangle.
    m_body = m_page.adjusted(0, m_headerHeight, 0, -m_footerHeight);
}

QFont TPageFrame::Font(qreal points, bool bold) const
{
    QFont font(kFontFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting); // paper has no pixels to fit
    return font;
}

QFontMetricsF TPageFrame::Metrics(const QFont& font) const
{
    return QFontMetricsF(font, &m_device);
}

void TPageFrame::Paint(QPainter& p, int page, int count) const
{
    // The date in words, in the language of the program's texts whatever the system's locale.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Both the date format and the footer texts are fixed Russian strings, independent of the
    // locale the program runs under.
    const QString left = m_title + QStringLiteral(" — ") +
                         russian.toString(m_day.Date, QStringLiteral("dddd, d MMMM yyyy"));
    const QFontMetricsF titleMetrics = Metrics(m_titleFont);
    const qreal lineY = m_headerHeight - Pt(4);
    const QRectF headText(m_page.left(), 0, m_page.width(), titleMetrics.height());
    p.setPen(Qt::black);
    p.setFont(m_titleFont);
    // The width is clamped to the page because the title is elided to the page width when drawn.
    const qreal leftWidth = std::min(titleMetrics.horizontalAdvance(left), m_page.width());
    p.drawText(headText, Qt::AlignLeft | Qt::AlignTop,
               titleMetrics.elidedText(left, Qt::ElideRight, m_page.width()));
    if (!m_day.SalonName.isEmpty()) {
        QFont salonFont = Font(12);
        const QFontMetricsF salonMetrics = Metrics(salonFont);
        // The salon name is right-aligned in whatever space the title leaves, with a 12pt gap. For
        // example, on a 2000-pixel page at 300 dpi, a 1880-pixel title leaves 2000 - 1880 - 50 =
        // 70 pixels. That is below Pt(24) = 100, so the name is skipped rather than squeezed.
        const qreal room = m_page.width() - leftWidth - Pt(12);
        if (room > Pt(24)) {
            p.setFont(salonFont);
            p.drawText(headText, Qt::AlignRight | Qt::AlignTop,
                       salonMetrics.elidedText(m_day.SalonName, Qt::ElideRight, room));
        }
    }
    p.setPen(QPen(Qt::black, Pt(0.75)));
    p.drawLine(QPointF(m_page.left(), lineY), QPointF(m_page.right(), lineY));

    // The footer rule sits 3pt below the body. The footer text is bottom-aligned to the page's
    // lower edge.
    const qreal footLineY = m_body.bottom() + Pt(3);
    p.setPen(QPen(Qt::black, Pt(0.5)));
    p.drawLine(QPointF(m_page.left(), footLineY), QPointF(m_page.right(), footLineY));
    const QRectF footText(m_page.left(), m_page.bottom() - Metrics(m_footFont).height(),
                          m_page.width(), Metrics(m_footFont).height());
    p.setFont(m_footFont);
    p.setPen(Qt::black);
    p.drawText(footText, Qt::AlignLeft | Qt::AlignBottom,
               QStringLiteral("Напечатано ") +
                   m_day.PrintedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    // The printing time and the page number share one rectangle, one aligned left and the other
    // aligned right.
    p.drawText(footText, Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("Страница %1 из %2").arg(page).arg(count));
}

void DrawClippedText(QPainter& p, const QRectF& rect, const QString& text)
{
    // An empty text or a rectangle with no area draws nothing.
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    // QPainter clips the text to the rectangle itself, and only when it does not fit: a
    // clip of every cell would cost a graphics state in the PDF each.
    p.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

} // namespace print_detail

QString PrintKindTitle(TPrintKind kind)
{
    return kind == TPrintKind::Schedule ? QStringLiteral("График дня")
                                        : QStringLiteral("Листы мастеров");
}

QPageLayout::Orientation PrintOrientation(TPrintKind kind)
{
    return kind == TPrintKind::Schedule ? QPageLayout::Landscape : QPageLayout::Portrait;
}

int PrintDayPages(QPagedPaintDevice& device, const TPrintDay& day, TPrintKind kind)
{
    using namespace print_detail;
    const TPageFrame frame(device, day, PrintKindTitle(kind));
    // Every page is laid out before the painter begins, so PageCount is final when the first
    // footer is painted.
    const std::unique_ptr<TPages> pages =
        kind == TPrintKind::Schedule ? SchedulePages(frame, day) : SheetPages(frame, day);
    const int count = pages->PageCount();
    QPainter p;
    if (!p.begin(&device))
        throw EFileError(QStringLiteral("Не удалось начать печать."));
    for (int i = 0; i < count; ++i) {
        // QPainter::begin already opens the first page, so newPage is called only between pages.
        if (i > 0)
            device.newPage();
        frame.Paint(p, i + 1, count);
        pages->Paint(p, i);
    }
    // end() finishes the device's output, for a PDF writer its file data, and a failure there is
    // reported like a failed begin.
    if (!p.end())
        throw EFileError(QStringLiteral("Не удалось закончить печать."));
    return count;
}

int WriteDayPdf(const QString& fileName, const TPrintDay& day, TPrintKind kind)
{
    // The PDF is made in memory and written in one piece: the PDF writer's many small
    // writes cost several times its painting on a file, and the file is replaced only once
    // it is complete.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    int count = 0;
    {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Vistemar"));
        pdf.setTitle(PrintKindTitle(kind) + u' ' + day.Date.toString(QStringLiteral("dd.MM.yyyy")));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), PrintOrientation(kind),
                                      QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        count = PrintDayPages(pdf, day, kind);
    }
    // QSaveFile writes to a temporary file and replaces fileName only on commit. On any failure
    // the existing file stays as it was, and the exception carries the save file's error text.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer.data()) != buffer.size() ||
        !file.commit())
        throw EFileError(QStringLiteral("Не удалось записать файл \"%1\": %2")
                             .arg(fileName, file.errorString()));
    return count;
}

} // namespace vistemar
