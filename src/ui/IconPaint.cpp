/*
 * Draws the program's small pictures with QPainter in a 16-unit square: the image list's entries,
 * then the application and tray icons numbered after them. RenderPicture makes a transparent
 * premultiplied image of the requested side, scales the painter so the 16 units fill it, and hands
 * it to PaintPicture, which picks a drawing by picture number. Pictures are built from shared
 * parts (envelope, badge, gear, clock face), and the notification states differ only in the mark
 * drawn at the lower right. BakedSides gives the sides at which each picture is rendered ahead of
 * time.
 */
#include "IconPaint.h"

#include "Images.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

namespace vistemar {

// The application and tray numbers continue right after the image list's last entry, so
// PaintPicture's switch can hold both ranges without overlap.
static_assert(int(PictureApplication) == int(TImageList::Count),
              "the image list's pictures come first");

namespace {

// Round joins and caps keep the ends of thin strokes soft when a 16-unit drawing is scaled down or
// up.
QPen pen(const QColor& c, qreal w = 1.0)
{
    QPen p(c, w);
    p.setJoinStyle(Qt::RoundJoin);
    p.setCapStyle(Qt::RoundCap);
    return p;
}

// The flap is a V from just inside the top corners to the middle at 58% of the height; for r =
// (1.5, 3.5, 13, 9) the tip is at x 8, y 3.5 + 5.22 = 8.72. The brush is cleared first so the V is
// only stroked.
void envelope(QPainter& p, const QRectF& r)
{
    p.setPen(pen(QColor(90, 100, 120), 0.9));
    p.setBrush(QColor(250, 246, 232));
    p.drawRoundedRect(r, 0.8, 0.8);
    QPainterPath flap;
    flap.moveTo(r.topLeft() + QPointF(0.5, 0.5));
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.58);
    flap.lineTo(r.topRight() + QPointF(-0.5, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

// A small round badge in the lower right corner, with its own mark drawn by `mark`.
void badge(QPainter& p, const QColor& fill, const std::function<void(QPainter&, QPointF)>& mark)
{
    // The centre (11.5, 11.5) with radius 4.2 spans 7.3 to 15.7, inside the 16-unit square; the
    // mark is drawn after the disc so it lies on top.
    const QPointF c(11.5, 11.5);
    p.setPen(pen(fill.darker(140), 0.8));
    p.setBrush(fill);
    p.drawEllipse(c, 4.2, 4.2);
    mark(p, c);
}

void gear(QPainter& p, QPointF c, qreal r, const QColor& color)
{
    QPainterPath path;
    const int teeth = 8;
    // Sixteen points alternate between the full and the 0.72 radius at steps of π/8; with r = 6.8
    // the tooth roots lie at 4.896.
    for (int i = 0; i < teeth * 2; ++i) {
        const qreal a = M_PI * i / teeth;
        const qreal rr = (i % 2 == 0) ? r : r * 0.72;
        const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, r * 0.32, r * 0.32);
    p.setPen(pen(color.darker(150), 0.6));
    p.setBrush(color);
    // The hole is subtracted from the path rather than painted over, so the centre stays
    // transparent over whatever lies beneath.
    p.drawPath(path.subtracted(hole));
}

void clockFace(QPainter& p, QPointF c, qreal r, const QColor& rim)
{
    p.setPen(pen(rim, 0.9));
    p.setBrush(Qt::white);
    p.drawEllipse(c, r, r);
    p.setPen(pen(QColor(40, 40, 40), 0.8));
    // One hand points straight up at 0.65 of the radius, the other right at 0.5.
    p.drawLine(c, c + QPointF(0, -r * 0.65));
    p.drawLine(c, c + QPointF(r * 0.5, 0));
}

void scheduleTab(QPainter& p)
{
    p.setPen(pen(QColor(70, 80, 100), 0.9));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 12), 1, 1);
    p.setBrush(QColor(200, 50, 50));
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
    p.setPen(pen(QColor(190, 190, 200), 0.6));
    // The vertical lines fall at x 4.75, 8 and 11.25 (14.5 fails the test), the horizontal ones at
    // y 8.5 and 11.5, below the 3-unit top band.
    for (qreal x = 4.75; x < 14; x += 3.25)
        p.drawLine(QPointF(x, 5.5), QPointF(x, 14.5));
    for (qreal y = 8.5; y < 14.5; y += 3)
        p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 128, 0));
    // The block is drawn last, over the grid lines.
    p.drawRect(QRectF(4.9, 8.7, 6.3, 2.6));
}

void notificationsTab(QPainter& p)
{
    envelope(p, QRectF(1.5, 3.5, 13, 9));
}

void handbook(QPainter& p)
{
    p.setPen(pen(QColor(30, 60, 120), 0.9));
    p.setBrush(QColor(60, 110, 190));
    p.drawRoundedRect(QRectF(3, 1.5, 10, 13), 1, 1);
    p.setBrush(QColor(245, 245, 235));
    p.drawRect(QRectF(4.5, 12, 8.5, 2.5));
    p.setPen(pen(Qt::white, 0.9));
    p.drawLine(QPointF(5.5, 4.5), QPointF(10.5, 4.5));
    p.drawLine(QPointF(5.5, 6.5), QPointF(9, 6.5));
}

void settings(QPainter& p)
{
    gear(p, QPointF(8, 8), 6.8, QColor(150, 155, 165));
}

void about(QPainter& p)
{
    p.setPen(pen(QColor(20, 70, 150), 0.9));
    p.setBrush(QColor(50, 120, 210));
    p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 4.7), 1.1, 1.1);
    p.drawRoundedRect(QRectF(7, 6.7, 2, 6), 0.6, 0.6);
}

void help(QPainter& p)
{
    p.setPen(pen(QColor(20, 110, 60), 0.9));
    p.setBrush(QColor(40, 160, 90));
    p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
    QPainterPath mark; // a question mark: the hook, the stem, the dot
    mark.moveTo(5.6, 6.2);
    mark.cubicTo(5.6, 3.2, 10.6, 3.2, 10.4, 6.2);
    mark.cubicTo(10.3, 7.8, 8, 7.9, 8, 9.8);
    p.setPen(pen(Qt::white, 1.7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 12.2), 1.1, 1.1);
}

void stateIcon(QPainter& p, int state)
{
    // The envelope is shifted up and left of the square so the badge in the lower right corner
    // covers only its corner.
    envelope(p, QRectF(0.5, 2.5, 12, 8.5));
    switch (state) {
    case TImageList::NtfWaiting:
        badge(p, QColor(235, 200, 90), [](QPainter& q, QPointF c) {
            QPainterPath glass;
            glass.moveTo(c + QPointF(-2, -2.6));
            glass.lineTo(c + QPointF(2, -2.6));
            glass.lineTo(c + QPointF(-2, 2.6));
            glass.lineTo(c + QPointF(2, 2.6));
            glass.closeSubpath();
            q.setPen(pen(QColor(90, 60, 10), 0.8));
            q.setBrush(Qt::NoBrush);
            q.drawPath(glass);
        });
        break;
    case TImageList::NtfProcessing:
        // Processing draws a small gear in the badge's place instead of a disc with a mark.
        gear(p, QPointF(11.5, 11.5), 4.4, QColor(140, 80, 200));
        break;
    case TImageList::NtfSent:
        badge(p, QColor(40, 160, 60), [](QPainter& q, QPointF c) {
            q.setPen(pen(Qt::white, 1.3));
            q.drawPolyline(
                QPolygonF({c + QPointF(-2.2, 0), c + QPointF(-0.6, 1.7), c + QPointF(2.3, -1.8)}));
        });
        break;
    case TImageList::NtfExpired:
        badge(p, QColor(240, 140, 30), [](QPainter& q, QPointF c) {
            q.setPen(pen(Qt::white, 1.0));
            q.drawLine(c, c + QPointF(0, -2.6));
            q.drawLine(c, c + QPointF(2, 0.8));
        });
        break;
    case TImageList::NtfInterrupted: // it may or may not have gone: a question mark
        badge(p, QColor(120, 90, 200), [](QPainter& q, QPointF c) {
            QPainterPath mark;
            mark.moveTo(c + QPointF(-1.5, -1.2));
            mark.cubicTo(c + QPointF(-1.5, -3.2), c + QPointF(1.7, -3.2), c + QPointF(1.7, -1.3));
            mark.cubicTo(c + QPointF(1.7, -0.2), c + QPointF(0, 0), c + QPointF(0, 1.0));
            q.setPen(pen(Qt::white, 1.1));
            q.setBrush(Qt::NoBrush);
            q.drawPath(mark);
            q.drawPoint(c + QPointF(0, 2.6));
        });
        break;
    case TImageList::NtfCancelled:
        badge(p, QColor(210, 40, 40), [](QPainter& q, QPointF c) {
            q.setPen(pen(Qt::white, 1.3));
            q.drawLine(c + QPointF(-1.8, -1.8), c + QPointF(1.8, 1.8));
            q.drawLine(c + QPointF(1.8, -1.8), c + QPointF(-1.8, 1.8));
        });
        break;
    // NtfError and any other number fall here.
    default:
        badge(p, QColor(210, 40, 40), [](QPainter& q, QPointF c) {
            q.setPen(pen(Qt::white, 1.4));
            q.drawLine(c + QPointF(0, -2.5), c + QPointF(0, 0.6));
            q.drawPoint(c + QPointF(0, 2.4));
        });
        break;
    }
}

void exitIcon(QPainter& p)
{
    p.setPen(pen(QColor(110, 70, 40), 0.9));
    p.setBrush(QColor(170, 120, 70));
    p.drawRect(QRectF(2.5, 1.5, 7, 13));
    p.setBrush(QColor(90, 60, 30));
    p.drawEllipse(QPointF(8, 8), 0.7, 0.7);
    p.setPen(pen(QColor(200, 40, 40), 1.6));
    p.drawLine(QPointF(9, 8), QPointF(14.5, 8));
    p.drawPolyline(QPolygonF({QPointF(12, 5.5), QPointF(14.5, 8), QPointF(12, 10.5)}));
}

void printIcon(QPainter& p)
{
    p.setPen(pen(QColor(90, 90, 100), 0.9));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5)); // the sheet going in
    p.setBrush(QColor(170, 175, 185));
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.2, 1.2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 9.5, 7, 5)); // the printed sheet
    p.setPen(pen(QColor(120, 120, 130), 0.6));
    p.drawLine(QPointF(6, 11.5), QPointF(10, 11.5));
    p.drawLine(QPointF(6, 13), QPointF(9, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 128, 0));
    p.drawEllipse(QPointF(12.3, 7.5), 0.7, 0.7);
}

void findIcon(QPainter& p)
{
    p.setPen(pen(QColor(60, 70, 90), 1.4));
    p.setBrush(QColor(200, 225, 245));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5); // the glass
    p.setPen(pen(QColor(110, 70, 40), 2.4));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5)); // the handle
}

void appIcon(QPainter& p)
{
    scheduleTab(p);
    clockFace(p, QPointF(11, 11), 4.2, QColor(30, 70, 140));
}

void trayIcon(QPainter& p)
{
    envelope(p, QRectF(0.5, 2.5, 12, 8.5));
    clockFace(p, QPointF(11.3, 11.3), 4.3, QColor(30, 70, 140));
}

} // namespace

void PaintPicture(int picture, QPainter& APainter)
{
    QPainter& p = APainter;
    switch (picture) {
    case TImageList::Schedule:
        scheduleTab(p);
        break;
    case TImageList::Notifications:
        notificationsTab(p);
        break;
    case TImageList::Handbook:
        handbook(p);
        break;
    case TImageList::Settings:
        settings(p);
        break;
    case TImageList::About:
        about(p);
        break;
    case TImageList::NtfWaiting:
    case TImageList::NtfProcessing:
    case TImageList::NtfSent:
    case TImageList::NtfExpired:
    case TImageList::NtfCancelled:
    case TImageList::NtfError:
    case TImageList::NtfInterrupted:
        stateIcon(p, picture);
        break;
    case TImageList::Exit:
        exitIcon(p);
        break;
    case TImageList::Print:
        printIcon(p);
        break;
    case TImageList::Help:
        help(p);
        break;
    case TImageList::Find:
        findIcon(p);
        break;
    case PictureApplication:
        appIcon(p);
        break;
    case PictureTray:
        trayIcon(p);
        break;
    // Numbers outside the known pictures paint nothing, leaving the image transparent.
    default:
        break;
    }
}

QImage RenderPicture(int picture, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared to transparent before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale maps the 16-unit drawings onto the side, e.g. 24 / 16 = 1.5 units per pixel.
    p.scale(side / 16.0, side / 16.0);
    PaintPicture(picture, p);
    return image;
}

QList<int> BakedSides(int picture)
{
    // The image list's pictures at the tool bar's and the tabs' size of a common desktop font;
    // the application's icon in the sizes a window hands to the window system (and the
    // splash's 32), the tray's in those a tray asks for.
    if (picture == PictureApplication)
        return {16, 24, 32, 48, 64};
    if (picture == PictureTray)
        return {16, 22, 24, 32};
    // Every picture other than the application and tray icons is rendered only at 16.
    return {16};
}

} // namespace vistemar
