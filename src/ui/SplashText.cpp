/*
 * Holds the splash texts' fixed content, fonts, flags and label sizes, and draws a look either
 * into a painter or into an image of its own. SplashBakedLooks and SplashProbeLook assemble the
 * looks from these pieces, and Key() turns a look into a string holding every one of its fields,
 * by which pre-drawn pictures are matched.
 */
#include "SplashText.h"

#include <QPainter>

namespace vistemar {

QString TSplashTextLook::Key() const
{
    // An invalid colour is written as "-". A look without a shadow has its shade written as "-"
    // whatever it holds, so a shade that is not drawn does not change the key.
    const auto colour = [](const QColor& c) {
        return c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("-");
    };
    // Fourteen fields separated by '|', with the size written as width x height.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11x%12|%13|%14")
        .arg(text, font.toString())
        .arg(flags)
        .arg(int(direction))
        .arg(enabled ? 1 : 0)
        .arg(style)
        .arg(shadow ? 1 : 0)
        .arg(colour(ink), colour(shadow ? shade : QColor()), colour(ground))
        .arg(size.width())
        .arg(size.height())
        .arg(dpi)
        .arg(pixelRatio);
}

QFont SplashNameFont(QFont base)
{
    base.setBold(true);
    // A pixel size keeps the name's height independent of the dots per inch; the description keeps
    // the base font's size.
    base.setPixelSize(13);
    return base;
}

QFont SplashDescriptionFont(QFont base)
{
    base.setItalic(true);
    return base;
}

int SplashNameFlags()
{
    // QLabel's default alignment as a left-to-right label draws it, on one line.
    return int(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter) | Qt::TextSingleLine;
}

int SplashDescriptionFlags()
{
    // QLabel's default alignment as a left-to-right label draws it, wrapped at words.
    return int(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter) | Qt::TextWordWrap;
}

QSize SplashNameSize()
{
    return {236, 20};
}

QSize SplashDescriptionSize()
{
    return {236, 33};
}

void PaintSplashText(QPainter& painter, const QRect& rect, const TSplashTextLook& look)
{
    painter.setFont(look.font);
    painter.setLayoutDirection(look.direction);
    // The shadow is drawn first, one pixel right and down, so the ink is drawn over it.
    if (look.shadow) {
        painter.setPen(look.shade);
        painter.drawText(rect.translated(1, 1), look.flags, look.text);
    }
    painter.setPen(look.ink);
    painter.drawText(rect, look.flags, look.text);
}

QImage RenderSplashText(const TSplashTextLook& look)
{
    // The image is sized in device pixels; for example, 236 x 20 at a ratio of 1.5 gives 354 x 30.
    QImage image((QSizeF(look.size) * look.pixelRatio).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    // The dots per inch the font's points are converted at (QImage keeps them per metre).
    const int dotsPerMetre = qRound(look.dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.setDevicePixelRatio(look.pixelRatio);
    // The image is filled with the ground before painting, because PaintSplashText leaves the
    // ground untouched.
    image.fill(look.ground);
    QPainter painter(&image);
    PaintSplashText(painter, QRect(QPoint(), look.size), look);
    return image;
}

QString SplashName()
{
    return QStringLiteral("Vistemar");
}

QString SplashDescription()
{
    return QStringLiteral("Создание графика рабочего времени");
}

QString SplashStartingText()
{
    return QStringLiteral("Выполняется запуск...");
}

QList<TSplashTextLook> SplashBakedLooks(const QFont& appFont, const QString& style,
                                        const QColor& ink, const QColor& shade,
                                        const QColor& ground, int dpi)
{
    TSplashTextLook name;
    name.style = style;
    name.text = SplashName();
    name.font = SplashNameFont(appFont);
    name.flags = SplashNameFlags();
    name.shadow = true;
    name.ink = ink;
    name.shade = shade;
    name.ground = ground;
    name.size = SplashNameSize();
    name.dpi = dpi;

    // The description starts as a copy of the name, and every field that differs is then
    // overwritten. The shade is cleared along with the shadow.
    TSplashTextLook description = name;
    description.text = SplashDescription();
    description.font = SplashDescriptionFont(appFont);
    description.flags = SplashDescriptionFlags();
    description.shadow = false;
    description.shade = QColor();
    description.size = SplashDescriptionSize();
    return {name, description};
}

TSplashTextLook SplashProbeLook(const QFont& appFont, int dpi)
{
    // The probe uses the application font unchanged, black on white, with no style and a ratio of
    // 1.
    TSplashTextLook probe;
    probe.text = SplashStartingText();
    probe.font = appFont;
    probe.flags = int(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter) | Qt::TextSingleLine;
    probe.ink = Qt::black;
    probe.ground = Qt::white;
    probe.size = QSize(160, 18);
    probe.dpi = dpi;
    return probe;
}

} // namespace vistemar
