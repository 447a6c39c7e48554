#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// Qt's own pictures of a style's buttons, the files "<stem>-<side>.png" of Qt Widgets' common
// style, which the program's style (AppStyle) shows without an icon theme. The build's tool
// (IconBake) reads them once: the size of every file and the pixels of those the start-up shows
// become constant data of the program, so that the first paint decodes no PNG. Qt Gui only.
namespace vistemar {

// The resource name of one file.
QString StylePictureFile(const QString& stem, int side);
// The stems the program's style uses.
QStringList StylePictureStems();
// The files of one stem, named by one side (the pictures are not always square).
QList<int> StylePictureSides(const QString& stem);
// Whether the pixels of the file are kept in the program (the undo button's arrows at 16).
bool StylePictureBakedWhole(const QString& stem, int side);

// What the build read: the file's size (invalid when the file was not there), and its pixels,
// premultiplied, for a file kept whole (null otherwise). The image refers to the program's
// constant data.
QSize BakedStylePictureSize(const QString& stem, int side);
QImage BakedStylePicture(const QString& stem, int side);

} // namespace vistemar
