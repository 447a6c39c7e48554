/*
 * Presents a TDataSet through an inner TDataSetModel, owned as a child, whose columns are the
 * dataset's fields; this model's columns are the list m_columns. Rows match one to one, so the
 * inner model's reset, row and layout signals are passed on with the same numbers. Cell reads,
 * flags and edits go through sourceIndex, which maps a column to its field's column in the inner
 * model. Unbound columns have no inner cell. The dataset's current-row and state signals drive the
 * vertical header's indicator.
 */
#include "FieldColumnsModel.h"

#include "DataSet.h"
#include "DataSetModel.h"
#include "core/Exceptions.h"

namespace vistemar {

TFieldColumnsModel::TFieldColumnsModel(TDataSet* dataSet, const QStringList& fields,
                                       const QStringList& titles, QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(new TDataSetModel(dataSet, this))
{
    if (fields.size() != titles.size())
        throw EDatabaseError(QStringLiteral("число полей и заголовков не совпадает"));
    // Each field name is resolved to its dataset index once, here; an unknown name throws and the
    // model is not built.
    for (int i = 0; i < fields.size(); ++i) {
        const int field = dataSet->FieldIndex(fields.at(i));
        if (field < 0)
            throw EDatabaseError(
                QStringLiteral("%1: поле \"%2\" не найдено").arg(dataSet->Name(), fields.at(i)));
        // A bound column carries no blob field, so its BlobRole is empty.
        m_columns.append({field, -1, titles.at(i)});
    }

    // The source model signals after the dataset has changed; its rows are ours.
    connect(m_source, &QAbstractItemModel::modelAboutToBeReset, this,
            &TFieldColumnsModel::beginResetModel);
    connect(m_source, &QAbstractItemModel::modelReset, this, &TFieldColumnsModel::endResetModel);
    connect(m_source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(m_source, &QAbstractItemModel::rowsInserted, this, &TFieldColumnsModel::endInsertRows);
    connect(m_source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(m_source, &QAbstractItemModel::rowsRemoved, this, &TFieldColumnsModel::endRemoveRows);
    connect(m_source, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this] { Q_EMIT layoutAboutToBeChanged(); });
    connect(m_source, &QAbstractItemModel::layoutChanged, this, [this] { Q_EMIT layoutChanged(); });
    // The row indicator follows the current row and the edit state.
    const auto indicatorChanged = [this] {
        if (const int rows = rowCount(); m_rowIndicator && rows > 0)
            Q_EMIT headerDataChanged(Qt::Vertical, 0, rows - 1);
    };
    connect(dataSet, &TDataSet::currentChanged, this, indicatorChanged);
    connect(dataSet, &TDataSet::stateChanged, this, indicatorChanged);
    // An inner cell is a field, not one of these columns, so a change in rows from..to is passed
    // on as every column of those rows. A change of row 3 in one field becomes row 3, columns 0 to
    // count-1. With no columns nothing is sent, since index() would be invalid.
    connect(m_source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                if (!m_columns.isEmpty())
                    Q_EMIT dataChanged(index(from.row(), 0),
                                       index(to.row(), int(m_columns.size()) - 1));
            });
}

int TFieldColumnsModel::AddUnboundColumn(const QString& title, const QString& blobField)
{
    const int blob = blobField.isEmpty() ? -1 : DataSet()->FieldIndex(blobField);
    if (!blobField.isEmpty() && blob < 0)
        throw EDatabaseError(
            QStringLiteral("%1: поле \"%2\" не найдено").arg(DataSet()->Name(), blobField));
    const int column = int(m_columns.size());
    // Views are told of the new column, which always goes last, so earlier column numbers stay
    // valid.
    beginInsertColumns({}, column, column);
    m_columns.append({-1, blob, title});
    endInsertColumns();
    return column;
}

TDataSet* TFieldColumnsModel::DataSet() const
{
    return m_source->DataSet();
}

int TFieldColumnsModel::FieldOfColumn(int column) const
{
    // A column out of range also gives -1, the same as an unbound one.
    return (column >= 0 && column < m_columns.size()) ? m_columns.at(column).field : -1;
}

QModelIndex TFieldColumnsModel::sourceIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const int field = m_columns.at(index.column()).field;
    // An unbound column maps to an invalid index, which data, flags and setData treat as having no
    // inner cell.
    return field < 0 ? QModelIndex() : m_source->index(index.row(), field);
}

int TFieldColumnsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_source->rowCount();
}

bool TFieldColumnsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_source->canFetchMore({});
}

void TFieldColumnsModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid())
        m_source->fetchMore({});
}

int TFieldColumnsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TFieldColumnsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const Column& column = m_columns.at(index.column());
    // BlobRole skips the inner model and reads the row's blob value from the dataset; it is empty
    // for bound columns and for unbound ones without a blob field.
    if (role == BlobRole) {
        const TDataSet* ds = DataSet();
        return (column.blobField >= 0 && ds) ? ds->RowValue(index.row(), column.blobField)
                                             : QVariant();
    }
    const QModelIndex source = sourceIndex(index);
    return source.isValid() ? m_source->data(source, role) : QVariant();
}

QVariant TFieldColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // The indicator: the current row is marked, and so is its editing state.
        const TDataSet* ds = DataSet();
        // Only the current row's DisplayRole is marked; other rows get an empty text for
        // DisplayRole and nothing for other roles.
        if (role != Qt::DisplayRole || !ds || !m_rowIndicator || section != ds->CurrentRow())
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        switch (ds->State()) {
        case TDataSetState::Insert:
            return QStringLiteral("*");
        case TDataSetState::Edit:
            return QStringLiteral("✎");
        default:
            return QStringLiteral("▶");
        }
    }
    if (orientation == Qt::Horizontal && section >= 0 && section < m_columns.size()) {
        if (role == Qt::DisplayRole)
            return m_columns.at(section).title;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
    }
    return {};
}

Qt::ItemFlags TFieldColumnsModel::flags(const QModelIndex& index) const
{
    const QModelIndex source = sourceIndex(index);
    if (source.isValid())
        return m_source->flags(source);
    // Unbound cells can be selected but not edited, and setData refuses them.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool TFieldColumnsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QModelIndex source = sourceIndex(index);
    return source.isValid() && m_source->setData(source, value, role);
}

} // namespace vistemar
