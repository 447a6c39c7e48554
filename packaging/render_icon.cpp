// render_icon: writes the program's icon, which is drawn in code, as PNG files for the
// desktop's icon theme, so the package's icons always match the window's icon.
//
//   render_icon OUTDIR NAME SIZE...   writes OUTDIR/SIZExSIZE/apps/NAME.png for each SIZE
//
// Runs at build time on Qt's offscreen platform.

#include "ui/Images.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: render_icon OUTDIR NAME SIZE...\n");
        return 2;
    }
    const QIcon icon = vistemar::ApplicationIcon();
    for (const QString& sizeText : args.mid(2)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "render_icon: bad size \"%s\"\n", qPrintable(sizeText));
            return 2;
        }
        const QString dir = args.at(0) + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = dir + QLatin1Char('/') + args.at(1) + QStringLiteral(".png");
        const QPixmap pixmap = icon.pixmap(QSize(size, size), 1.0);
        if (pixmap.size() != QSize(size, size) || !QDir().mkpath(dir) ||
            !pixmap.save(file, "PNG")) {
            std::fprintf(stderr, "render_icon: cannot write \"%s\"\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
