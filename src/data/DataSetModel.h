#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace vistemar {

class TDataSet;

// A data source: shows a dataset to views as a table, one column per field (in the
// dataset's field order), and writes edits made in a view back into the dataset's current
// row. DisplayRole gives the text a user reads (date-times in the workstation's formats),
// EditRole the value itself.
class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TDataSetModel(TDataSet* dataSet, QObject* parent = nullptr);

    TDataSet* DataSet() const { return m_dataSet; }
    int FieldColumn(const QString& fieldName) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the dataset to the row, starts editing and sets the field.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    QPointer<TDataSet> m_dataSet;
};

// The text a user reads for a value of a field: date-times with the short date and the long
// time (no time at midnight), numbers in the locale's form, Null as an empty text.
QString DisplayText(const QVariant& value);

} // namespace vistemar
