#pragma once

#include <QDate>

class QWidget;

namespace vistemar {

class TDM;
class TDayLayout;

// The print command of the main window: reads the day `date` for printing (with the hours of
// `shape`, the schedule's layout) and shows it in a modal print preview with the two
// printouts "График дня" and "Листы мастеров" to choose from; the preview prints to any
// printer the desktop offers or to a PDF file. Database errors propagate before anything is
// shown.
void ShowPrintPreview(TDM& dm, const TDayLayout& shape, QDate date, QWidget* parent);

} // namespace vistemar
