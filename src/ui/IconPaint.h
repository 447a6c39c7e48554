#pragma once

#include <QImage>
#include <QList>

class QPainter;

// The program's pictures as drawing code, shared by the program and by the build's tool that
// draws the sizes shown at start-up in advance (IconBake). Qt Gui only: no application object
// is needed to draw them into an image.
namespace vistemar {

// The pictures by number: the image list's indices (TImageList::Index), then the application's
// and the tray's icon.
enum TPicture {
    PictureApplication = 16,
    PictureTray = 17,
    PictureCount = 18,
};

// Draws `picture` on a canvas of 16 x 16 units.
void PaintPicture(int picture, QPainter& APainter);
// The picture drawn at `side` x `side` pixels on a transparent ground (premultiplied ARGB).
QImage RenderPicture(int picture, int side);
// The same image drawn when the program was built, for the sizes the start-up shows; null for
// any other. The image refers to the program's constant data (nothing is copied).
QImage BakedPicture(int picture, int side);
// The sizes drawn in advance for `picture`.
QList<int> BakedSides(int picture);

} // namespace vistemar
