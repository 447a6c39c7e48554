#include "PrintPreviewModule.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

// The print preview, in the module loaded at the first print command (PrintPreviewModule.h).
extern "C" __attribute__((visibility("default"))) void
vistemar_print_preview(const vistemar::TPrintPreviewRequest& request)
{
    if (request.choices.isEmpty())
        return;
    int current = 0;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(request.choices[0].orientation);
    printer.setDocName(request.choices[0].docName);
    QPrintPreviewDialog dialog(&printer, request.parent);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    dialog.setWindowTitle(QStringLiteral("Печать"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&request, &current](QPrinter* device) { request.paint(*device, current); });

    // The printouts, as exclusive buttons at the start of the preview's tool bar.
    auto* preview = dialog.findChild<QPrintPreviewWidget*>();
    auto* bar = dialog.findChild<QToolBar*>();
    auto* group = new QActionGroup(&dialog);
    QList<QAction*> actions;
    for (int i = 0; i < request.choices.size(); ++i) {
        const auto& choice = request.choices[i];
        auto* action = new QAction(choice.title, group);
        action->setObjectName(choice.objectName);
        action->setCheckable(true);
        action->setChecked(i == current);
        QObject::connect(action, &QAction::triggered, &dialog, [&, i] {
            if (i == current)
                return;
            current = i;
            printer.setDocName(request.choices[i].docName);
            // Sets the printer's orientation and paints the pages again.
            if (preview)
                preview->setOrientation(request.choices[i].orientation);
        });
        actions.append(action);
    }
    if (bar) {
        QAction* first = bar->actions().value(0);
        bar->insertActions(first, actions);
        bar->insertSeparator(first);
    }
    // Room for the whole tool bar and a page that can be read.
    QSize size(1000, 720);
    const QScreen* screen =
        request.parent ? request.parent->screen() : QGuiApplication::primaryScreen();
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size());
    dialog.resize(size);
    dialog.exec();
}
