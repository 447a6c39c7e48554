// The program's style: a tool bar with an arrow button loads no image-format plugin, and its
// extension button and the arrows show the same pictures as under the platform's style, in
// both directions and orientations. The program's font: named by the family it is drawn
// with, so that its bold and italic faces are found by that name, and drawn as before.

#include "TestEnv.h"
#include "ui/AppStyle.h"
#include "ui/StylePictures.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <dlfcn.h>
#include <memory>

using namespace vistemar;

namespace {

// The image-format plugins of this Qt that this process has loaded.
QStringList loadedImagePlugins()
{
    const QDir folder(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                      QStringLiteral("/imageformats"));
    QStringList loaded;
    for (const QString& name : folder.entryList({QStringLiteral("*.so")}, QDir::Files)) {
        const QByteArray path = folder.filePath(name).toLocal8Bit();
        if (void* handle = ::dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD)) {
            ::dlclose(handle);
            loaded << name;
        }
    }
    return loaded;
}

// A new instance of the style under the program's.
std::unique_ptr<QStyle> platformStyle()
{
    const auto* ours = static_cast<const QProxyStyle*>(QApplication::style());
    return std::unique_ptr<QStyle>(QStyleFactory::create(ours->baseStyle()->name()));
}

bool sameImages(const QIcon& a, const QIcon& b, int size, QIcon::Mode mode = QIcon::Normal)
{
    return a.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A line of text in `font`, as the splash and the grid draw theirs.
QImage textImage(const QFont& font)
{
    QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Vistemar: Выполняется запуск"));
    return image;
}

QFont face(QFont font, bool bold, bool italic)
{
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace

class TestAppStyle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void toolBarLoadsNoImagePlugin();
    void extensionPicturesAsThePlatformsStyle_data();
    void extensionPicturesAsThePlatformsStyle();
    void appFontNamedByItsFamily_data();
    void appFontNamedByItsFamily();
    void picturesReadAtBuildAreQtsFiles_data();
    void picturesReadAtBuildAreQtsFiles();
};

void TestAppStyle::initTestCase()
{
    InstallAppStyle();
    QVERIFY(dynamic_cast<TAppStyle*>(QApplication::style()));
}

// Runs first: nothing before it has asked for a picture by file.
void TestAppStyle::toolBarLoadsNoImagePlugin()
{
    QToolBar bar;
    bar.addAction(QStringLiteral("Печать"));
    bar.addAction(QApplication::style()->standardIcon(QStyle::SP_ArrowBack),
                  QStringLiteral("Отменить"));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const auto* extension = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(extension);
    QVERIFY(!extension->icon().isNull());
    QCOMPARE(loadedImagePlugins(), QStringList());

    // The platform's style reads the same pictures by file, and that loads the plugins.
    const std::unique_ptr<QStyle> platform = platformStyle();
    QVERIFY(platform);
    QVERIFY(!platform->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).isNull());
    if (QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"))
            .isEmpty())
        QSKIP("this Qt has no image-format plugins");
    QVERIFY(!loadedImagePlugins().isEmpty());
}

void TestAppStyle::extensionPicturesAsThePlatformsStyle_data()
{
    QTest::addColumn<int>("pixmap");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("horizontal") << int(QStyle::SP_ToolBarHorizontalExtensionButton)
                                << Qt::LeftToRight;
    QTest::newRow("horizontal, right to left")
        << int(QStyle::SP_ToolBarHorizontalExtensionButton) << Qt::RightToLeft;
    QTest::newRow("vertical") << int(QStyle::SP_ToolBarVerticalExtensionButton) << Qt::LeftToRight;
    QTest::newRow("back") << int(QStyle::SP_ArrowBack) << Qt::LeftToRight;
    QTest::newRow("back, right to left") << int(QStyle::SP_ArrowBack) << Qt::RightToLeft;
    QTest::newRow("forward") << int(QStyle::SP_ArrowForward) << Qt::LeftToRight;
    QTest::newRow("left") << int(QStyle::SP_ArrowLeft) << Qt::RightToLeft;
    QTest::newRow("right") << int(QStyle::SP_ArrowRight) << Qt::LeftToRight;
}

void TestAppStyle::extensionPicturesAsThePlatformsStyle()
{
    QFETCH(int, pixmap);
    QFETCH(Qt::LayoutDirection, direction);
    const auto which = QStyle::StandardPixmap(pixmap);
    const std::unique_ptr<QStyle> platform = platformStyle();
    QVERIFY(platform);
    QStyleOption option;
    option.direction = direction;
    const QIcon ours = QApplication::style()->standardIcon(which, &option);
    const QIcon theirs = platform->standardIcon(which, &option);
    QVERIFY(!ours.isNull());
    // Each size asked for first in one mode, then in the other (a disabled button's picture
    // is made from the normal one), and once more after larger sizes were read.
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        for (const int size : {20, 5, 32, 8, 16, 10, 64})
            QVERIFY2(sameImages(ours, theirs, size, mode),
                     qPrintable(QStringLiteral("%1, mode %2").arg(size).arg(int(mode))));
    }
    QCOMPARE(ours.availableSizes(), theirs.availableSizes());
    // Painted as the platform's icon paints itself.
    for (const int side : {16, 24}) {
        QImage a(side, side, QImage::Format_ARGB32_Premultiplied);
        QImage b = a;
        a.fill(Qt::transparent);
        b.fill(Qt::transparent);
        {
            QPainter pa(&a);
            ours.paint(&pa, a.rect(), Qt::AlignCenter, QIcon::Disabled);
            QPainter pb(&b);
            theirs.paint(&pb, b.rect(), Qt::AlignCenter, QIcon::Disabled);
        }
        QVERIFY2(a == b, qPrintable(QString::number(side)));
    }
    // The other direction's horizontal picture differs: the direction is followed.
    if (which == QStyle::SP_ToolBarHorizontalExtensionButton || which == QStyle::SP_ArrowBack) {
        option.direction = direction == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight;
        QVERIFY(!sameImages(ours, QApplication::style()->standardIcon(which, &option), 16));
    }
}

void TestAppStyle::appFontNamedByItsFamily_data()
{
    QTest::addColumn<QFont>("desktop");
    QTest::addColumn<bool>("renamed");
    const QFont sans(QStringLiteral("Sans Serif"), 9);
    const QString family = QFontInfo(sans).family();
    QVERIFY(!family.isEmpty());
    // Qt's generic name, as a desktop without a font setting gives it: an alias without a
    // file of its own.
    QTest::newRow("alias") << sans << (family != sans.family());
    QFont pixels(QStringLiteral("Monospace"));
    pixels.setPixelSize(13);
    QTest::newRow("alias, pixel size") << pixels << (QFontInfo(pixels).family() != pixels.family());
    QTest::newRow("family") << QFont(family, 11) << false;
}

void TestAppStyle::appFontNamedByItsFamily()
{
    QFETCH(QFont, desktop);
    QFETCH(bool, renamed);
    const QFont before = QApplication::font();
    QApplication::setFont(desktop);
    InstallAppFont();
    const QFont font = QApplication::font();
    QApplication::setFont(before);

    QCOMPARE(font.family() != desktop.family(), renamed);
    QCOMPARE(font.family(), QFontInfo(desktop).family());
    QCOMPARE(font.pointSizeF(), desktop.pointSizeF());
    QCOMPARE(font.pixelSize(), desktop.pixelSize());
    // Each face is found under the family's own name and is drawn as the desktop's font draws.
    for (const bool bold : {false, true}) {
        for (const bool italic : {false, true}) {
            const QString which = QStringLiteral("bold %1, italic %2").arg(bold).arg(italic);
            QVERIFY2(QFontInfo(face(font, bold, italic)).family() == font.family(),
                     qPrintable(which));
            QVERIFY2(textImage(face(font, bold, italic)) == textImage(face(desktop, bold, italic)),
                     qPrintable(which));
        }
    }
}

VISTEMAR_TEST_MAIN(TestAppStyle, QApplication)
void TestAppStyle::picturesReadAtBuildAreQtsFiles_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<int>("side");
    for (const QString& stem : StylePictureStems()) {
        for (const int side : StylePictureSides(stem))
            QTest::addRow("%s-%d", qPrintable(stem), side) << stem << side;
    }
}

// The sizes and pixels the program keeps are those of the files of the Qt it runs on, and
// the undo button's arrows at the tool bar's size are kept whole (no PNG before the first paint).
void TestAppStyle::picturesReadAtBuildAreQtsFiles()
{
    QFETCH(QString, stem);
    QFETCH(int, side);
    QImageReader reader(StylePictureFile(stem, side), QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    QCOMPARE(BakedStylePictureSize(stem, side), reader.size());
    const bool whole = StylePictureBakedWhole(stem, side);
    QCOMPARE(whole,
             side == 16 && (stem == QLatin1String("left") || stem == QLatin1String("right")));
    const QImage kept = BakedStylePicture(stem, side);
    QCOMPARE(kept.isNull(), !whole);
    if (whole)
        QCOMPARE(kept, reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

#include "tst_appstyle.moc"
