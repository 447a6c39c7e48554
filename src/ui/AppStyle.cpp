#include "AppStyle.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <initializer_list>

namespace vistemar {

namespace {

// Qt's own pictures of a style's button, in each size it has; null when one is missing.
QIcon styleIcon(const QString& stem, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (const int size : sizes) {
        // Read as PNG without guessing: a guess, also by the name's suffix, asks every
        // image-format plugin first.
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                                .arg(stem)
                                .arg(size),
                            QByteArrayLiteral("png"));
        reader.setAutoDetectImageFormat(false);
        const QPixmap pixmap = QPixmap::fromImage(reader.read());
        if (pixmap.isNull())
            return {};
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TAppStyle::TAppStyle(QStyle* base)
    : QProxyStyle(base)
{}

QIcon TAppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                              const QWidget* widget) const
{
    const Qt::LayoutDirection direction =
        option ? option->direction
               : (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection());
    QIcon icon;
    if (standardIcon == SP_ToolBarHorizontalExtensionButton)
        icon = styleIcon(direction == Qt::RightToLeft ? QStringLiteral("toolbar-ext-h-rtl")
                                                      : QStringLiteral("toolbar-ext-h"),
                         {8, 16, 32});
    else if (standardIcon == SP_ToolBarVerticalExtensionButton)
        icon = styleIcon(QStringLiteral("toolbar-ext-v"), {5, 10, 20});
    else if ((standardIcon == SP_ArrowBack || standardIcon == SP_ArrowForward ||
              standardIcon == SP_ArrowLeft || standardIcon == SP_ArrowRight) &&
             QIcon::themeName().isEmpty()) {
        // Without an icon theme the arrows are Qt's own pictures (with one, the theme's).
        const bool rtl = direction == Qt::RightToLeft;
        const bool left = standardIcon == SP_ArrowLeft || (standardIcon == SP_ArrowBack && !rtl) ||
                          (standardIcon == SP_ArrowForward && rtl);
        icon = styleIcon(left ? QStringLiteral("left") : QStringLiteral("right"), {16, 32, 128});
    }
    return icon.isNull() ? QProxyStyle::standardIcon(standardIcon, option, widget) : icon;
}

void InstallAppStyle()
{
    // A new instance: the proxy owns its base, and QApplication deletes the style it replaces.
    if (dynamic_cast<TAppStyle*>(QApplication::style()))
        return;
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base)
        QApplication::setStyle(new TAppStyle(base));
}

} // namespace vistemar
