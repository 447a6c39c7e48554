#pragma once

#include <QList>
#include <QPageLayout>
#include <QString>
#include <functional>

class QPagedPaintDevice;
class QWidget;

// The print preview dialog lives in a module of its own (vistemar_printpreview.so) with Qt
// Print Support behind it, loaded at the first print command: start-up does not load it.
// The module knows nothing of the day: the program hands it the printouts and their painter.
namespace vistemar {

struct TPrintPreviewRequest
{
    // A printout the preview offers, as a checkable button at the start of its tool bar.
    struct TChoice
    {
        QString title;      // the button's text
        QString objectName; // the button's action
        QString docName;    // the printed document's name
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
    };
    QWidget* parent = nullptr;
    QList<TChoice> choices; // the first is shown first
    // Paints the pages of choices[choice] onto the printer or the preview; returns the pages'
    // count. Called on the main thread while the dialog runs.
    std::function<int(QPagedPaintDevice& device, int choice)> paint;
};

// The module's entry point (the symbol vistemar_print_preview): shows the request in a modal
// preview named "dlgPrint", titled "Печать", and returns when it is closed.
using TPrintPreviewEntry = void (*)(const TPrintPreviewRequest& request);

} // namespace vistemar
