// The handbook's export: the shown columns of the grid written as CSV (ExportGrid), and the
// tool button that asks for the file and reports the outcome.
#include "MessageDlg.h"
#include "core/Csv.h"
#include "core/Exceptions.h"
#include "data/FieldColumnsModel.h"
#include "frm_HdBk.h"
#include "frm_HdBkImpl.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QToolButton>

namespace vistemar {

using namespace hdbk;

// --- export ---

void TfrmHdBk::btExportClick()
{
    if (!btExport->isEnabled() || !btExportAction->isVisible())
        return;
    QFileDialog sd(this);
    sd.setAcceptMode(QFileDialog::AcceptSave);
    sd.setDefaultSuffix(QStringLiteral("csv"));
    sd.setNameFilter(QStringLiteral("CSV text file (*.csv)"));
    if (sd.exec() != QDialog::Accepted || sd.selectedFiles().isEmpty())
        return;
    const QString fileName = sd.selectedFiles().constFirst();

    const QCursor saved = dbg->cursor();
    dbg->setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString failure;
    try {
        ExportGrid(*dbg, fileName);
    } catch (const std::exception& e) {
        failure = ExceptionText(e);
    }
    dbg->setCursor(saved);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!failure.isEmpty()) {
        showError(failure);
        return;
    }
    MessageDlg(this, QMessageBox::Information, QStringLiteral("Выгрузка завершена."));
}

void ExportGrid(const QTableView& grid, const QString& fileName)
{
    const QAbstractItemModel* model = grid.model();
    const auto* columns = qobject_cast<const TFieldColumnsModel*>(model);
    if (!model)
        throw EFileError(QStringLiteral("Нет данных для выгрузки"));
    // The data columns as the user sees them: in their shown order, hidden ones left out,
    // the picture column too.
    QList<int> shown;
    const QHeaderView* header = grid.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || (columns && columns->FieldOfColumn(logical) < 0))
            continue;
        shown << logical;
    }
    QStringList titles;
    for (int c : shown)
        titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QList<QStringList> rows;
    rows.reserve(model->rowCount());
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c : shown)
            row << model->index(r, c).data(Qt::DisplayRole).toString();
        rows << row;
    }
    Csv::WriteFile(fileName, titles, rows);
}

} // namespace vistemar
