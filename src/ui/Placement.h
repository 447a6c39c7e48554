#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace vistemar {

class TIniFile;

// The placement of a window or of the schedule grid in the per-user settings file. Keys are
// "<prefix>-<name>" in `section`, decimal integers: PsX, PsY, SzX, SzY for every control;
// col-<i> and row-<i> for each column width and row height of a string grid; ScrX, ScrY
// (the primary screen's size) and WndState (0 normal, 1 minimised, 2 maximised, 3 full
// screen) for a window. Nothing happens without a file, section or prefix.

// Writes the control's placement and flushes the file.
void SavePlacement(QWidget* control, TIniFile* ini, const QString& section, const QString& prefix);
void SavePlacement(QWidget* control, TIniFile* ini, const QString& section, const QString& prefix,
                   QSize screen);

// Restores a placement. A grid's saved widths and heights are scaled by its current size
// over the saved one and kept within 10 .. 32767 pixels; a window's position and size are
// scaled by the primary screen's size over the saved one, kept on the screen's size, the
// window kept wholly on the desktop (all screens), and a window saved maximised is
// maximised (a minimised or full-screen one opens normal). Missing keys leave the current
// values.
void RestorePlacement(QWidget* control, TIniFile* ini, const QString& section,
                      const QString& prefix);
// The same for a given primary screen size, that screen being the whole desktop.
void RestorePlacement(QWidget* control, TIniFile* ini, const QString& section,
                      const QString& prefix, QSize screen);

} // namespace vistemar
