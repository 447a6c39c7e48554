#include "SplashText.h"

#include <QGuiApplication>
#include <QHash>
#include <QRawFont>

namespace vistemar {

namespace {

// Qt warns on the console when a face drawn without sub-pixel colours is asked for them, as
// drawsSubPixels does to know; that warning is dropped while it asks, any other message passes.
QtMessageHandler g_messages = nullptr;

void withoutSubPixelWarning(QtMsgType type, const QMessageLogContext& context,
                            const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Format_A32 requested")))
        return;
    if (g_messages)
        g_messages(type, context, message);
}

// Whether `font`'s face draws on a window with sub-pixel colours (the desktop's or fontconfig's
// setting): the build's pictures are grey, and an image, such as the probe's, is drawn grey
// either way. A face that has no such colours gives its grey for each of them.
bool drawsSubPixels(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("Ш"));
    if (glyphs.isEmpty())
        return false;
    g_messages = qInstallMessageHandler(withoutSubPixelWarning);
    const QImage map = raw.alphaMapForGlyph(glyphs.first(), QRawFont::SubPixelAntialiasing)
                           .convertToFormat(QImage::Format_RGB32);
    qInstallMessageHandler(g_messages);
    for (int y = 0; y < map.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(map.constScanLine(y));
        for (int x = 0; x < map.width(); ++x) {
            if (qRed(line[x]) != qGreen(line[x]) || qGreen(line[x]) != qBlue(line[x]))
                return true;
        }
    }
    return false;
}

// Whether the application's regular face draws the probe's line as the build drew it, at
// `dpi`, in grey; asked once per font and dots per inch.
bool regularFaceAsBuilt(int dpi)
{
    static QHash<QString, bool> known;
    const TSplashTextLook probe = SplashProbeLook(QGuiApplication::font(), dpi);
    const QString key = probe.Key();
    const auto it = known.constFind(key);
    if (it != known.cend())
        return *it;
    const QImage baked = BakedSplashImage(key);
    const bool same =
        !baked.isNull() && RenderSplashText(probe) == baked && !drawsSubPixels(probe.font);
    known.insert(key, same);
    return same;
}

} // namespace

QImage BakedSplashText(const TSplashTextLook& look)
{
    const QImage baked = BakedSplashImage(look.Key());
    if (baked.isNull() || !regularFaceAsBuilt(look.dpi))
        return {};
    return baked;
}

} // namespace vistemar
