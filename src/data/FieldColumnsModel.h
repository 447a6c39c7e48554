#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace vistemar {

class TDataSet;
class TDataSetModel;

// A dataset shown as chosen columns under chosen titles: each column is bound to a field
// of the dataset or to none (a column the view fills itself, such as a picture). Edits of
// bound columns go to the dataset's current row as in TDataSetModel. An unbound column may
// carry the bytes of a blob field under BlobRole.
class TFieldColumnsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static constexpr int BlobRole = Qt::UserRole + 1;

    // Fields and titles are lists of equal length; an unknown field name throws
    // EDatabaseError.
    TFieldColumnsModel(TDataSet* dataSet, const QStringList& fields, const QStringList& titles,
                       QObject* parent = nullptr);

    // Adds a column bound to no field, whose BlobRole is the given blob field's bytes.
    // Returns its column number.
    int AddUnboundColumn(const QString& title, const QString& blobField = {});

    // Whether the vertical header marks the current row and its editing state (on by
    // default). A view that marks the row itself turns it off, which also spares a long
    // dataset the header's update at every move.
    void SetRowIndicator(bool on) { m_rowIndicator = on; }

    TDataSet* DataSet() const;
    // The dataset's field index of a column, -1 for an unbound one.
    int FieldOfColumn(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    // A dataset read by pages reads its next page when a view scrolls to its end.
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct Column
    {
        int field = -1; // -1: unbound
        int blobField = -1;
        QString title;
    };

    QModelIndex sourceIndex(const QModelIndex& index) const;

    TDataSetModel* m_source;
    QList<Column> m_columns;
    bool m_rowIndicator = true;
};

} // namespace vistemar
