#pragma once

#include <QPageLayout>
#include <QString>

class QPagedPaintDevice;

namespace vistemar {

struct TPrintDay;

// The two printouts of a day.
enum class TPrintKind {
    Schedule, // "График дня": the grid as on screen, the masters split over pages
    Sheets,   // "Листы мастеров": a page per master with works, the works by time
};

// The title of a printout ("График дня", "Листы мастеров").
QString PrintKindTitle(TPrintKind kind);
// The orientation a printout is made for: the grid landscape, the sheets portrait.
QPageLayout::Orientation PrintOrientation(TPrintKind kind);

// Paints the pages of `kind` onto `device` (a PDF writer or a printer) with the page size,
// orientation and margins the device has: the grid scaled to the page's width, no row ever
// cut between pages, a header with the date and the salon's name and a footer with the
// page number and the time of printing on every page. Sheets with nothing to show give one
// page that says so. Returns the number of pages. Main thread (fonts); throws EFileError
// when the device cannot be painted on.
int PrintDayPages(QPagedPaintDevice& device, const TPrintDay& day, TPrintKind kind);

// Writes the pages of `kind` to a PDF file (A4, in the kind's orientation); the file is
// replaced only once it is complete. Returns the number of pages; throws EFileError.
int WriteDayPdf(const QString& fileName, const TPrintDay& day, TPrintKind kind);

} // namespace vistemar
