#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

namespace vistemar {

class TDataSet;

// A data source: shows a dataset to views as a table, one column per field (in the
// dataset's field order), and writes edits made in a view back into the dataset's current
// row. DisplayRole gives the text a user reads (date-times in the workstation's formats),
// EditRole the value itself. It reads the dataset's own rows on demand and holds no copy,
// so a view of a hundred thousand rows costs only what it paints.
class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TDataSetModel(TDataSet* dataSet, QObject* parent = nullptr);

    TDataSet* DataSet() const { return m_dataSet; }
    int FieldColumn(const QString& fieldName) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    // A dataset read by pages reads its next page when a view scrolls to its end.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // A column's title is its field name until a view sets another (setHeaderData).
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the dataset to the row, starts editing and sets the field.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    QPointer<TDataSet> m_dataSet;
    QHash<int, QString> m_titles; // column -> title
};

// The text a user reads for a value of a field: date-times with the short date and the long
// time (no time at midnight), numbers in the locale's form, Null as an empty text.
QString DisplayText(const QVariant& value);

} // namespace vistemar
