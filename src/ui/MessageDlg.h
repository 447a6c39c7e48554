#pragma once

#include <QMessageBox>

namespace vistemar {

// The program's message boxes: titled with the program's name (the application's display
// name) and at least as wide as that title needs on a window manager's title bar, so the
// title is never cut short. `defaultButton` answers Return (NoButton: the box's own
// choice). Returns the button chosen; Escape and the close box give the box's escape
// button (No, Cancel or OK).
QMessageBox::StandardButton
MessageDlg(QWidget* parent, QMessageBox::Icon icon, const QString& text,
           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The least width of a box whose title is `title` (pixels), and the widening of a box to it.
int TitleFitWidth(const QWidget& box, const QString& title);
void FitTitle(QMessageBox& box);

} // namespace vistemar
