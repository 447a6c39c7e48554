#include "AppStyle.h"

#include "StylePictures.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <fontconfig/fontconfig.h>
#include <memory>

namespace vistemar {

namespace {

// Reads a file as PNG without guessing: a guess, also by the name's suffix, asks every
// image-format plugin first.
std::unique_ptr<QImageReader> pngReader(const QString& fileName)
{
    auto reader = std::make_unique<QImageReader>(fileName, QByteArrayLiteral("png"));
    reader->setAutoDetectImageFormat(false);
    return reader;
}

// Qt's own pictures of a style's button, one file a size, each read at the first request
// that needs it: a tool bar's extension button and an arrow are made with every window
// that has them but rarely painted beyond one size. The size chosen, its scaling and the
// pictures of the other modes are those of an icon holding all the files (QIcon's own
// engine does them, over the files read so far). The files' sizes, and the pixels of those
// the start-up shows, are taken as the build read them. Main thread.
class TStylePictureEngine : public QIconEngine
{
public:
    explicit TStylePictureEngine(QString stem)
        : m_stem(std::move(stem))
        , m_sides(StylePictureSides(m_stem))
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        read(rect.size() * dpr).paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return read(size).pixmap(size, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return read(size).actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes(); }

    QIconEngine* clone() const override { return new TStylePictureEngine(*this); }

private:
    // The pictures' sizes (named by one side, not always square), from the files' headers.
    const QList<QSize>& sizes()
    {
        if (m_actual.isEmpty()) {
            for (const int side : m_sides) {
                const QSize baked = BakedStylePictureSize(m_stem, side);
                m_actual << (baked.isValid() ? baked
                                             : pngReader(StylePictureFile(m_stem, side))->size());
            }
        }
        return m_actual;
    }

    // The files read so far, with the one that best fits `size` among all: the smallest
    // not smaller than it, else the largest (QIcon's rule, by area).
    const QIcon& read(const QSize& size)
    {
        const auto area = [](const QSize& s) { return qint64(s.width()) * s.height(); };
        const QList<QSize>& all = sizes();
        qsizetype best = 0;
        for (qsizetype i = 1; i < all.size(); ++i) {
            const bool iFits = area(all[i]) >= area(size);
            const bool bestFits = area(all[best]) >= area(size);
            if (iFits && bestFits ? area(all[i]) < area(all[best]) : area(all[i]) > area(all[best]))
                best = i;
        }
        if (!m_read.contains(best)) {
            QImage image = BakedStylePicture(m_stem, m_sides[best]);
            if (image.isNull())
                image = pngReader(StylePictureFile(m_stem, m_sides[best]))->read();
            m_icon.addPixmap(QPixmap::fromImage(image));
            m_read << best;
        }
        return m_icon;
    }

    QString m_stem;
    QList<int> m_sides;
    QList<QSize> m_actual;
    QList<qsizetype> m_read;
    QIcon m_icon;
};

// Null when one of the files is missing.
QIcon styleIcon(const QString& stem)
{
    for (const int size : StylePictureSides(stem)) {
        if (!QFile::exists(StylePictureFile(stem, size)))
            return {};
    }
    return QIcon(new TStylePictureEngine(stem));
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
                                                      : QStringLiteral("toolbar-ext-h"));
    else if (standardIcon == SP_ToolBarVerticalExtensionButton)
        icon = styleIcon(QStringLiteral("toolbar-ext-v"));
    else if ((standardIcon == SP_ArrowBack || standardIcon == SP_ArrowForward ||
              standardIcon == SP_ArrowLeft || standardIcon == SP_ArrowRight) &&
             QIcon::themeName().isEmpty()) {
        // Without an icon theme the arrows are Qt's own pictures (with one, the theme's).
        const bool rtl = direction == Qt::RightToLeft;
        const bool left = standardIcon == SP_ArrowLeft || (standardIcon == SP_ArrowBack && !rtl) ||
                          (standardIcon == SP_ArrowForward && rtl);
        icon = styleIcon(left ? QStringLiteral("left") : QStringLiteral("right"));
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

void InstallAppFont()
{
    QFont font = QApplication::font();
    const QString family = QFontInfo(font).family();
    if (family.isEmpty() || family == font.family())
        return;
    font.setFamily(family);
    QApplication::setFont(font);
}

TFontConfigLoad::TFontConfigLoad()
    : m_thread([] { FcInit(); })
{}

TFontConfigLoad::~TFontConfigLoad()
{
    Wait();
}

void TFontConfigLoad::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace vistemar
