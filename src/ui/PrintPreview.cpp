#include "PrintPreview.h"

#include "print/DayPrint.h"
#include "print/PrintDay.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>

namespace vistemar {

void ShowPrintPreview(TDM& dm, const TDayLayout& shape, QDate date, QWidget* parent)
{
    const TPrintDay day = ReadPrintDay(dm, shape, date);
    TPrintKind kind = TPrintKind::Schedule;

    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(PrintOrientation(kind));
    printer.setDocName(PrintKindTitle(kind) + u' ' + date.toString(QStringLiteral("dd.MM.yyyy")));
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    dialog.setWindowTitle(QStringLiteral("Печать"));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&day, &kind](QPrinter* device) { PrintDayPages(*device, day, kind); });

    // The two printouts, as two exclusive buttons at the start of the preview's tool bar.
    auto* preview = dialog.findChild<QPrintPreviewWidget*>();
    auto* bar = dialog.findChild<QToolBar*>();
    auto* group = new QActionGroup(&dialog);
    const auto choice = [&](TPrintKind value, const QString& name) {
        auto* action = new QAction(PrintKindTitle(value), group);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setChecked(value == kind);
        QObject::connect(action, &QAction::triggered, &dialog, [&, value] {
            if (value == kind)
                return;
            kind = value;
            printer.setDocName(PrintKindTitle(kind) + u' ' +
                               date.toString(QStringLiteral("dd.MM.yyyy")));
            // Sets the printer's orientation and paints the pages again.
            if (preview)
                preview->setOrientation(PrintOrientation(kind));
        });
        return action;
    };
    const QList<QAction*> choices = {
        choice(TPrintKind::Schedule, QStringLiteral("acPrintSchedule")),
        choice(TPrintKind::Sheets, QStringLiteral("acPrintSheets"))};
    if (bar) {
        QAction* first = bar->actions().value(0);
        bar->insertActions(first, choices);
        bar->insertSeparator(first);
    }
    // Room for the whole tool bar and a page that can be read.
    QSize size(1000, 720);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    dialog.resize(size);
    dialog.exec();
}

} // namespace vistemar
