/*
 * Presents a TDataSet to Qt item views as a flat table and passes edits back to it. Cell values
 * come straight from the dataset's rows through RowValue, so nothing is cached here except column
 * titles set by a view. The constructor turns each dataset signal into the matching model
 * notification, so views re-read only after the dataset itself has changed. An edit goes through
 * the dataset's own cursor: it moves to the row, starts editing, then sets the field.
 */
#include "DataSetModel.h"

#include "DataSet.h"
#include "core/Value.h"

namespace vistemar {

// Null is checked before the type, so a null date or number also shows as empty text. Booleans get
// fixed words rather than localised ones, and every other type falls through to
// QVariant::toString.
QString DisplayText(const QVariant& value)
{
    if (IsNull(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return DateTimeToText(value.toDateTime());
    case QMetaType::Double:
        return FloatToText(value.toDouble());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray: // a blob is no text
        return {};
    default:
        return value.toString();
    }
}

TDataSetModel::TDataSetModel(TDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent)
    , m_dataSet(dataSet)
{
    // Nothing runs between begin and end because the dataset has already replaced its rows; views
    // drop their indexes and ask rowCount again.
    connect(dataSet, &TDataSet::reset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // The whole row is refreshed: with five fields, row 3 spans cells (3,0) to (3,4).
    connect(dataSet, &TDataSet::rowChanged, this,
            [this](int row) { Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1)); });
    // The dataset has already changed when it signals; views only need to re-read.
    connect(dataSet, &TDataSet::rowInserted, this, [this](int row) {
        beginInsertRows({}, row, row);
        endInsertRows();
    });
    connect(dataSet, &TDataSet::rowRemoved, this, [this](int row) {
        beginRemoveRows({}, row, row);
        endRemoveRows();
    });
    // The range is inclusive: appending 50 rows after 100 sends first 100 and last 149.
    connect(dataSet, &TDataSet::rowsAppended, this, [this](int first, int last) {
        beginInsertRows({}, first, last);
        endInsertRows();
    });
    // The move's positions are ignored. A layout change makes views re-read every row, and no
    // persistent index is remapped between the two signals.
    connect(dataSet, &TDataSet::rowMoved, this, [this] {
        Q_EMIT layoutAboutToBeChanged();
        Q_EMIT layoutChanged();
    });
}

int TDataSetModel::FieldColumn(const QString& fieldName) const
{
    // Gives -1 when no dataset is attached, or when it has been destroyed and the QPointer reads
    // as null.
    return m_dataSet ? m_dataSet->FieldIndex(fieldName) : -1;
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child level, which a flat table never has.
    return (parent.isValid() || !m_dataSet) ? 0 : m_dataSet->RecordCount();
}

bool TDataSetModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_dataSet && m_dataSet->CanFetchMore();
}

void TDataSetModel::fetchMore(const QModelIndex& parent)
{
    // The check is repeated here so that a call made when no page is left does nothing.
    if (canFetchMore(parent))
        m_dataSet->FetchMore();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return (parent.isValid() || !m_dataSet) ? 0 : int(m_dataSet->Fields().size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_dataSet || !index.isValid())
        return {};
    const QVariant value = m_dataSet->RowValue(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(value);
    case Qt::EditRole:
        return value;
    default:
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || !m_dataSet)
        return {};
    // Only horizontal headers have titles. A title stored by setHeaderData wins; otherwise the
    // field's name is used.
    if (orientation == Qt::Horizontal && section >= 0 && section < m_dataSet->Fields().size())
        return m_titles.value(section, m_dataSet->Fields().at(section).name);
    return {};
}

bool TDataSetModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                  int role)
{
    // The section is checked against the current column count. Titles are keyed by column number,
    // not by field name.
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) ||
        section < 0 || section >= columnCount())
        return false;
    m_titles.insert(section, value.toString());
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_dataSet && index.isValid()) {
        const TFieldDef& def = m_dataSet->Fields().at(index.column());
        // Read-only, calculated and Blob fields never get the editable flag, so views open no
        // editor for them.
        if (!def.readOnly && !def.calculated && def.type != TFieldType::Blob)
            f |= Qt::ItemIsEditable;
    }
    return f;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!m_dataSet || !index.isValid() || role != Qt::EditRole)
        return false;
    // SetRecNo counts from 1, so view row 0 is record 1. The cursor moves only when the row
    // differs from the current one.
    if (m_dataSet->CurrentRow() != index.row())
        m_dataSet->SetRecNo(index.row() + 1);
    m_dataSet->Edit();
    // The column is turned into a field name because SetValue looks fields up by name.
    m_dataSet->SetValue(m_dataSet->Fields().at(index.column()).name, value);
    return true;
}

} // namespace vistemar
