/*
 * Maps each stem of Qt's common-style pictures to its resource path and its list of sides, and
 * marks which stem and side pairs have their pixels kept whole. For example, stem "left" with side
 * 16 gives ":/qt-project.org/styles/commonstyle/images/left-16.png".
 */
#include "StylePictures.h"

namespace vistemar {

QString StylePictureFile(const QString& stem, int side)
{
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
        .arg(stem)
        .arg(side);
}

QStringList StylePictureStems()
{
    return {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("toolbar-ext-h"),
            QStringLiteral("toolbar-ext-h-rtl"), QStringLiteral("toolbar-ext-v")};
}

QList<int> StylePictureSides(const QString& stem)
{
    if (stem == QLatin1String("left") || stem == QLatin1String("right"))
        return {16, 32, 128};
    if (stem == QLatin1String("toolbar-ext-v"))
        return {5, 10, 20};
    // Every other stem falls back to this list, including both toolbar-ext-h stems.
    return {8, 16, 32};
}

bool StylePictureBakedWhole(const QString& stem, int side)
{
    return side == 16 && (stem == QLatin1String("left") || stem == QLatin1String("right"));
}

} // namespace vistemar
