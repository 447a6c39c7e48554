/*
 * Shows the day's print preview by reading the day, loading the preview module once, and handing
 * it two printouts together with a closure that paints them.
 */
#include "PrintPreview.h"

#include "PrintPreviewModule.h"
#include "core/Exceptions.h"
#include "core/ProgramModule.h"
#include "print/DayPrint.h"
#include "print/PrintDay.h"

namespace vistemar {

void ShowPrintPreview(TDM& dm, const TDayLayout& shape, QDate date, QWidget* parent)
{
    // The day is read before the module is loaded, so database errors surface before any loading
    // or window.
    const TPrintDay day = ReadPrintDay(dm, shape, date);

    // Loaded at the first print command; stays loaded.
    static TPrintPreviewEntry entry = nullptr;
    // When loading fails, an EFileError is thrown and entry stays null, so the next print command
    // tries to load the module again.
    if (!entry) {
        QString error;
        entry = reinterpret_cast<TPrintPreviewEntry>(ProgramModuleEntry(
            QStringLiteral("vistemar_printpreview.so"), "vistemar_print_preview", &error));
        if (!entry)
            throw EFileError(QStringLiteral("Не удалось открыть окно печати: %1").arg(error));
    }

    const TPrintKind kinds[] = {TPrintKind::Schedule, TPrintKind::Sheets};
    const QString names[] = {QStringLiteral("acPrintSchedule"), QStringLiteral("acPrintSheets")};
    TPrintPreviewRequest request;
    request.parent = parent;
    for (int i = 0; i < 2; ++i) {
        request.choices.append(
            {PrintKindTitle(kinds[i]), names[i],
             PrintKindTitle(kinds[i]) + u' ' + date.toString(QStringLiteral("dd.MM.yyyy")),
             PrintOrientation(kinds[i])});
    }
    // The closure holds day and kinds by reference. This works because entry() runs the modal
    // preview and returns before they go out of scope; `choice` indexes kinds in the same order as
    // request.choices.
    request.paint = [&day, &kinds](QPagedPaintDevice& device, int choice) {
        return PrintDayPages(device, day, kinds[choice]);
    };
    entry(request);
}

} // namespace vistemar
