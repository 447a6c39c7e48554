#include "MessageDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace vistemar {

int TitleFitWidth(const QWidget& box, const QString& title)
{
    // Title bars use a bold font of about the widgets' size, and keep room for the window's
    // icon and its buttons; a tenth more covers a somewhat wider title font.
    QFont bold = box.font();
    bold.setBold(true);
    const int text = QFontMetrics(bold).horizontalAdvance(title);
    return text + text / 10 + 110;
}

void FitTitle(QMessageBox& box)
{
    // The box fixes its own size from its layout when shown: a spacer over the whole width
    // of the layout's last row is what makes it wider.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(TitleFitWidth(box, box.windowTitle()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

QMessageBox::StandardButton MessageDlg(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                       QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, QApplication::applicationDisplayName(), text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    FitTitle(box);
    return QMessageBox::StandardButton(box.exec());
}

} // namespace vistemar
