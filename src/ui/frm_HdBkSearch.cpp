// The handbook's quick search: the field chosen from the link's menu, an editable combo box
// listing that field's values with contains-completion, and a chosen value made current.
#include "core/Exceptions.h"
#include "core/Value.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "frm_HdBk.h"
#include "frm_HdBkImpl.h"

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QScopedValueRollback>
#include <QStandardItemModel>

namespace vistemar {

using namespace hdbk;

// --- quick search ---

void TfrmHdBk::lbFindClick()
{
    if (lbFind->underMouse())
        pmFind->popup(QCursor::pos());
    else
        pmFind->popup(lbFind->mapToGlobal(lbFind->rect().bottomLeft()));
}

void TfrmHdBk::FindColumnClick(int item)
{
    const QList<QAction*> items = pmFind->actions();
    if (item < 0 || item >= items.size() || !m_dataSet)
        return;
    const QString text = QStringLiteral("Быстрый поиск по ") + QStringLiteral(" <") +
                         items.at(item)->text() + QLatin1Char('>');
    lbFind->setText(text);
    lbFind->setAccessibleName(text);
    lcbHdBkFind->setAccessibleName(text);
    if (QLineEdit* edit = lcbHdBkFind->lineEdit())
        edit->setAccessibleName(text); // what is typed is read as the search's text

    lcbHdBkFind->setModel(new QStandardItemModel(lcbHdBkFind));
    ds_lcb = nullptr;
    lcbHdBkFind->setProperty("tag", item);
    lcbHdBkFind->setFocus();

    const int field = m_dataSet->FieldIndex(HdBkFields.value(item));
    if (field < 0 || m_dataSet->Fields().at(field).type == TFieldType::Blob)
        return; // nothing to list
    ds_lcb = new TDataSetModel(m_dataSet, lcbHdBkFind);
    lcbHdBkFind->setModel(ds_lcb);
    lcbHdBkFind->setModelColumn(field);
    lcbHdBkFind->setCurrentIndex(-1);
    lcbHdBkFind->clearEditText();
    // Type-ahead: the names that contain what was typed, in a list under the box.
    if (QCompleter* completer = lcbHdBkFind->completer()) {
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
    }
}

// A value chosen in the search box makes its record the current one.
void TfrmHdBk::lcbHdBkFindActivated(int row)
{
    if (!m_dataSet || !ds_lcb || row < 0 || row >= m_dataSet->RecordCount())
        return;
    const QString keyName = HdBkResultField.isEmpty() ? HdBkIdField : HdBkResultField;
    const int keyField = m_dataSet->FieldIndex(keyName);
    const QVariant key = keyField >= 0 ? m_dataSet->RowValue(row, keyField) : QVariant();
    try {
        dbg->EndCellEdit();
        QScopedValueRollback<bool> guard(m_syncing, true);
        if (IsNull(key) || !m_dataSet->Locate(keyName, key))
            m_dataSet->SetRecNo(row + 1);
    } catch (const std::exception& e) {
        syncGridToDataSet();
        showError(ExceptionText(e));
        return;
    }
    syncGridToDataSet();
}

} // namespace vistemar
