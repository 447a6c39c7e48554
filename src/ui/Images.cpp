#include "Images.h"

#include "IconPaint.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace vistemar {

namespace {

// An icon drawn on demand at exactly the size asked for, so nothing is drawn at start-up that
// is never shown, and every size is sharp; the sizes the start-up shows were drawn when the
// program was built and are taken as they are.
class TPaintedIconEngine : public QIconEngine
{
public:
    TPaintedIconEngine(int picture, QList<QSize> sizes)
        : m_picture(picture)
        , m_sizes(std::move(sizes))
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * dpr, mode, state);
        pm.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect, pm);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State /*state*/) override
    {
        const int side = std::max(1, std::min(size.width(), size.height()));
        const quint64 key = (quint64(side) << 8) | quint64(mode);
        auto it = m_cache.constFind(key);
        if (it != m_cache.cend())
            return *it;
        QImage img = BakedPicture(m_picture, side);
        if (img.isNull())
            img = RenderPicture(m_picture, side);
        if (mode == QIcon::Disabled) {
            img = img.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < img.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x) {
                    const int g = qGray(line[x]);
                    line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
                }
            }
        }
        const QPixmap pm = QPixmap::fromImage(img);
        m_cache.insert(key, pm);
        return pm;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return m_sizes; }
    QIconEngine* clone() const override { return new TPaintedIconEngine(m_picture, m_sizes); }

private:
    int m_picture;
    QList<QSize> m_sizes;
    QHash<quint64, QPixmap> m_cache;
};

QIcon makeIcon(int picture, std::initializer_list<int> sizes = {16, 24, 32, 48})
{
    QList<QSize> list;
    for (int s : sizes)
        list << QSize(s, s);
    return QIcon(new TPaintedIconEngine(picture, list));
}

} // namespace

TImageList::TImageList()
{
    m_icons.reserve(Count);
    for (int picture = 0; picture < Count; ++picture)
        m_icons << makeIcon(picture);
}

QIcon TImageList::icon(int index) const
{
    return (index >= 0 && index < m_icons.size()) ? m_icons.at(index) : QIcon();
}

QPixmap TImageList::pixmap(int index, int size) const
{
    return icon(index).pixmap(size, size);
}

QIcon ApplicationIcon()
{
    // A window hands every listed size to the window system when it is created; larger
    // sizes for launchers come from the icon theme (the package renders them), and any
    // other size is still drawn on request.
    return makeIcon(PictureApplication, {16, 24, 32, 48, 64});
}

QIcon TrayIcon()
{
    return makeIcon(PictureTray, {16, 22, 24, 32, 48, 64});
}

} // namespace vistemar
