#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

class QPainter;

// The splash's fixed texts, the name with its shadow and the description, as drawing code
// shared by the program and by the build's tool (IconBake), which draws them in advance for
// the application's font as the build resolves it. Loading the bold and the italic face and
// drawing their glyphs is most of what the splash costs; a picture drawn by the build costs
// neither. It is used only where it is exactly what would be drawn: the same text, the same
// font request (family, size, weight, style), the same dots per inch, device pixel ratio,
// colours and size; anything else (another desktop font, palette or scale) is drawn as usual.
// Qt Gui only.
namespace vistemar {

// Everything that decides the pixels of one of the splash's texts.
struct TSplashTextLook
{
    QString text;
    QFont font;
    int flags = 0; // Qt::AlignmentFlag | Qt::TextFlag
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool enabled = true;    // a disabled label's text is drawn by the style otherwise
    QString style;          // the style the window is drawn with (its panels, its labels)
    bool shadow = false;    // a one-pixel shadow below and right of the text
    QColor ink;             // the text
    QColor shade;           // the shadow
    QColor ground;          // the window's colour behind the text
    QSize size;             // the label's contents, in device-independent pixels
    int dpi = 0;            // the logical dots per inch the font's points are taken at
    qreal pixelRatio = 1.0; // device pixels per device-independent pixel

    // Equal looks give equal pixels; the key says everything they are compared by.
    QString Key() const;
};

// The splash's texts at start-up: the program's name, its description and the first line
// of progress. The build draws the first two in advance and probes the face with the third.
QString SplashName();
QString SplashDescription();
QString SplashStartingText();

// The splash's fonts, made from the application's font.
QFont SplashNameFont(QFont base);
QFont SplashDescriptionFont(QFont base);
// The texts' layout within their labels.
int SplashNameFlags();
int SplashDescriptionFlags();
// The labels' sizes.
QSize SplashNameSize();
QSize SplashDescriptionSize();

// Draws the look's text (and shadow) in `rect`; the ground is left as it is.
void PaintSplashText(QPainter& painter, const QRect& rect, const TSplashTextLook& look);
// The look drawn on its ground: an opaque image of look.size * look.pixelRatio pixels.
QImage RenderSplashText(const TSplashTextLook& look);

// The looks the build draws for `appFont` (the application's font named by its family, as
// the program names it), the platform's style and colours: the program's name and description.
QList<TSplashTextLook> SplashBakedLooks(const QFont& appFont, const QString& style,
                                        const QColor& ink, const QColor& shade,
                                        const QColor& ground, int dpi);
// A line in the application's regular face, which the start-up loads and draws anyway (the
// splash's progress text). The same font request can be drawn otherwise than the build drew
// it: another version of the font's files, or the desktop's hinting or sub-pixel rendering
// (fontconfig's or the X resources' settings). The build draws this line as well, and its
// pictures are used only where the program draws the line with the same pixels.
TSplashTextLook SplashProbeLook(const QFont& appFont, int dpi);

// The program only (the build makes the data): the picture the build drew for exactly this
// look (premultiplied ARGB, referring to the program's constant data), or null when none
// matches, or the application's regular face is drawn otherwise than the build drew it, and
// the text is to be drawn. Main thread.
QImage BakedSplashText(const TSplashTextLook& look);
// The picture the build drew for a look's key, or null.
QImage BakedSplashImage(const QString& key);

} // namespace vistemar
