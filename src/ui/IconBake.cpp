// Build tool: draws the pictures in the sizes the start-up shows, reads Qt's pictures of the
// style's buttons, draws the splash's fixed texts in the application's font as this machine
// resolves it, and writes them as a C++ source of constant pixel data (BakedPicture,
// BakedStylePicture, BakedSplashImage), so that the program takes them as they are instead of
// drawing or decoding them before its first paint.
//
// usage: vistemar_iconbake OUTPUT.cpp

#include "IconPaint.h"
#include "SplashText.h"
#include "StylePictures.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFontInfo>
#include <QImageReader>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <cstdio>

using namespace vistemar;

namespace {

QByteArray arrayName(int picture, int side)
{
    return "kPicture" + QByteArray::number(picture) + "_" + QByteArray::number(side);
}

// Premultiplied ARGB as 32-bit values: the same pixels in either byte order.
QByteArray pixelArray(const QByteArray& name, const QImage& image)
{
    QByteArray out = "alignas(16) const quint32 " + name + "[] = {";
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x, ++n) {
            out += (n % 8 == 0) ? "\n    " : " ";
            out += "0x" + QByteArray::number(line[x], 16).rightJustified(8, '0') + "u,";
        }
    }
    return out + "\n};\n\n";
}

// Qt's pictures of the style's buttons: every file's size, the pixels of those kept whole.
// Empty when a file cannot be read (the message says which).
QByteArray stylePictures(bool& ok)
{
    QByteArray arrays;
    QByteArray table;
    for (const QString& stem : StylePictureStems()) {
        for (const int side : StylePictureSides(stem)) {
            QImageReader reader(StylePictureFile(stem, side), QByteArrayLiteral("png"));
            reader.setAutoDetectImageFormat(false);
            const QSize size = reader.size();
            if (!size.isValid()) {
                std::fprintf(stderr, "vistemar_iconbake: cannot read %s\n",
                             qPrintable(StylePictureFile(stem, side)));
                ok = false;
                return {};
            }
            QByteArray pixels = "nullptr";
            if (StylePictureBakedWhole(stem, side)) {
                const QImage image =
                    reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
                pixels =
                    "kStyle_" + stem.toUtf8().replace('-', '_') + "_" + QByteArray::number(side);
                arrays += pixelArray(pixels, image);
            }
            table += "    {u\"" + stem.toUtf8() + "\", " + QByteArray::number(side) + ", " +
                     QByteArray::number(size.width()) + ", " + QByteArray::number(size.height()) +
                     ", " + pixels + "},\n";
        }
    }
    return arrays +
           "struct TStyleBaked\n{\n    const char16_t* stem;\n    int side;\n    int width;\n"
           "    int height;\n    const quint32* pixels;\n};\n\n"
           "const TStyleBaked kStyleBaked[] = {\n" +
           table +
           "};\n\n"
           "const TStyleBaked* styleBaked(const QString& stem, int side)\n{\n"
           "    for (const TStyleBaked& b : kStyleBaked) {\n"
           "        if (b.side == side && stem == QStringView(b.stem))\n"
           "            return &b;\n"
           "    }\n"
           "    return nullptr;\n}\n\n";
}

// A C++ literal of UTF-16 text.
QByteArray textLiteral(const QString& text)
{
    QByteArray out = "u\"";
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// The splash's fixed texts as the program draws them with the application's font and colours
// of the offscreen platform, which has no desktop settings of its own (the font is the one
// fontconfig gives for the generic name, as on a desktop without a font setting), named by its
// family as the program names it. Each with the key the program compares its own look by.
QByteArray splashTexts()
{
    QFont font = QApplication::font();
    const QString family = QFontInfo(font).family();
    if (!family.isEmpty())
        font.setFamily(family);
    const QPalette palette = QApplication::palette();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchY()) : 96;
    QByteArray arrays;
    QByteArray table;
    int n = 0;
    const QList<TSplashTextLook> looks =
        SplashBakedLooks(font, QApplication::style()->name(),
                         palette.color(QPalette::Active, QPalette::WindowText),
                         palette.color(QPalette::Active, QPalette::Dark),
                         palette.color(QPalette::Active, QPalette::Window), dpi)
        << SplashProbeLook(font, dpi);
    for (const TSplashTextLook& look : looks) {
        const QImage image = RenderSplashText(look);
        const QByteArray name = "kSplashText" + QByteArray::number(n++);
        arrays += pixelArray(name, image);
        table += "    {" + textLiteral(look.Key()) + ", " + QByteArray::number(image.width()) +
                 ", " + QByteArray::number(image.height()) + ", " + name + "},\n";
    }
    return arrays +
           "struct TSplashBaked\n{\n    const char16_t* key;\n    int width;\n    int height;\n"
           "    const quint32* pixels;\n};\n\n"
           "const TSplashBaked kSplashBaked[] = {\n" +
           table + "};\n\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vistemar_iconbake OUTPUT.cpp\n");
        return 2;
    }
    // The platform without a desktop, its own scale or font settings: what a machine without
    // them shows, the look the program compares with its own before it uses a picture.
    for (const char* name :
         {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
          "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING", "QT_USE_PHYSICAL_DPI"})
        qunsetenv(name);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QByteArray out =
        "// Generated by vistemar_iconbake from IconPaint.cpp at build time: do not edit.\n"
        "#include \"ui/IconPaint.h\"\n#include \"ui/SplashText.h\"\n\n"
        "namespace vistemar {\n\nnamespace {\n\n";
    QByteArray table;
    for (int picture = 0; picture < PictureCount; ++picture) {
        for (const int side : BakedSides(picture)) {
            out += pixelArray(arrayName(picture, side), RenderPicture(picture, side));
            table += "    {" + QByteArray::number(picture) + ", " + QByteArray::number(side) +
                     ", " + arrayName(picture, side) + "},\n";
        }
    }
    bool ok = true;
    out += stylePictures(ok);
    if (!ok)
        return 1;
    out += splashTexts();
    out += "struct TBaked\n{\n    int picture;\n    int side;\n    const quint32* pixels;\n};\n\n"
           "const TBaked kBaked[] = {\n" +
           table +
           "};\n\n} // namespace\n\n"
           "QImage BakedPicture(int picture, int side)\n{\n"
           "    for (const TBaked& b : kBaked) {\n"
           "        if (b.picture == picture && b.side == side)\n"
           "            return QImage(reinterpret_cast<const uchar*>(b.pixels), side, side, side * "
           "4,\n"
           "                          QImage::Format_ARGB32_Premultiplied);\n"
           "    }\n"
           "    return {};\n}\n\n"
           "QSize BakedStylePictureSize(const QString& stem, int side)\n{\n"
           "    const TStyleBaked* b = styleBaked(stem, side);\n"
           "    return b ? QSize(b->width, b->height) : QSize();\n}\n\n"
           "QImage BakedStylePicture(const QString& stem, int side)\n{\n"
           "    const TStyleBaked* b = styleBaked(stem, side);\n"
           "    if (!b || !b->pixels)\n"
           "        return {};\n"
           "    return QImage(reinterpret_cast<const uchar*>(b->pixels), b->width, b->height,\n"
           "                  b->width * 4, QImage::Format_ARGB32_Premultiplied);\n}\n\n"
           "QImage BakedSplashImage(const QString& key)\n{\n"
           "    for (const TSplashBaked& b : kSplashBaked) {\n"
           "        if (key == QStringView(b.key))\n"
           "            return QImage(reinterpret_cast<const uchar*>(b.pixels), b.width, "
           "b.height,\n"
           "                          b.width * 4, QImage::Format_ARGB32_Premultiplied);\n"
           "    }\n"
           "    return {};\n}\n\n"
           "} // namespace vistemar\n";
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size()) {
        std::fprintf(stderr, "vistemar_iconbake: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
