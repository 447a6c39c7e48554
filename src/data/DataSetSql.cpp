// TDataSet's statements: running its statement without rows, re-reading one row, and
// writing rows back with the explicit statements or with INSERT, UPDATE of the changed
// columns and DELETE generated for the update table.
#include "DataSet.h"
#include "DataSetImpl.h"
#include "core/Exceptions.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace vistemar {

using namespace dataset;

int TDataSet::ExecSQL()
{
    // Runs the dataset's statement with its current parameters and reads no rows. The count comes
    // from the driver, and QSqlQuery gives -1 when it cannot tell.
    QSqlQuery query = m_connection->Execute(m_sql, m_params);
    return query.numRowsAffected();
}

bool TDataSet::RefreshRow()
{
    // Refreshing is refused while the dataset is editing or inserting, so a pending change is
    // never overwritten by the stored row.
    requireBrowse("RefreshRow");
    if (m_rows.isEmpty())
        return false;
    const int keyIndex = requireField(m_keyField);
    TParams params;
    QString statement;
    // The explicit statement is used only when explicit updates are on and a refresh statement is
    // set. Otherwise a SELECT is generated: update table T with key K gives "SELECT * FROM T WHERE
    // K = :NEW_K;".
    const bool explicitReread = m_explicitUpdates && !m_updateSQL.refreshSQL.isEmpty();
    if (explicitReread) {
        statement = m_updateSQL.refreshSQL;
    } else {
        if (m_updateTable.isEmpty())
            fail(QStringLiteral("таблица для обновления не задана"));
        statement =
            QStringLiteral("SELECT * FROM %1 WHERE %2 = :NEW_%2;").arg(m_updateTable, m_keyField);
    }
    // The key is always passed as NEW_<key>, so an explicit refresh statement must use that
    // parameter name.
    params.Set(QStringLiteral("NEW_") + m_keyField, m_rows.at(m_current).at(keyIndex));
    Row row;
    bool found = false;
    // Columns are matched by name through mapColumns, and only the first row returned is read.
    const auto read = [&](QSqlQuery& query) {
        const QVector<int> map = mapColumns(query);
        found = query.next();
        if (found)
            row = readRow(query, map);
    };
    // An explicit re-read names its columns, so it stays prepared on the connection (a
    // queue run re-reads its view's row after every message).
    runRead(statement, params, explicitReread, read);
    // When the row is gone from the table, the cached row is left as it was.
    if (!found)
        return false;
    // Calculated fields are filled before the row is replaced, and rowChanged lets models repaint
    // it.
    calculate(row);
    m_rows[m_current] = row;
    Q_EMIT rowChanged(m_current);
    return true;
}

bool TDataSet::SetRowFrom(const QSqlRecord& values)
{
    requireBrowse("SetRowFrom");
    if (m_rows.isEmpty())
        return false;
    const int keyIndex = requireField(m_keyField);
    const int keyColumn = values.indexOf(m_keyField);
    // The record is taken only when it has the key column, a non-null key, and a key equal, after
    // conversion, to the current row's key. Otherwise nothing changes.
    if (keyColumn < 0 || values.isNull(keyColumn) ||
        !sameValue(convert(values.value(keyColumn), m_fields.at(keyIndex)),
                   m_rows.at(m_current).at(keyIndex)))
        return false;
    const QVector<int> map = mapColumns(values);
    Row row(m_fields.size());
    // Fields missing from the record stay default in the new row; they are not kept from the old
    // one.
    for (int i = 0; i < m_fields.size(); ++i) {
        if (map.at(i) >= 0)
            row[i] = convert(values.value(map.at(i)), m_fields.at(i));
    }
    calculate(row);
    m_rows[m_current] = row;
    Q_EMIT rowChanged(m_current);
    return true;
}

// Each stored field is passed under three names. For field A with value 7 and original 5 they are
// A=7, OLD_A=5 and NEW_A=7. With an empty original, as on insert, OLD_A is also 7. Calculated
// fields get no parameters.
TParams TDataSet::rowParams(const Row& row, const Row& original) const
{
    TParams params;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).calculated)
            continue;
        params.Set(m_fields.at(i).name, row.at(i));
        params.Set(QStringLiteral("OLD_") + m_fields.at(i).name,
                   original.isEmpty() ? row.at(i) : original.at(i));
        params.Set(QStringLiteral("NEW_") + m_fields.at(i).name, row.at(i));
    }
    return params;
}

void TDataSet::postInsert()
{
    Row& row = m_rows[m_current];
    const TParams params = rowParams(row, {});
    QString statement;
    if (m_explicitUpdates) {
        statement = m_updateSQL.insertSQL;
    } else {
        if (m_updateTable.isEmpty())
            fail(QStringLiteral("таблица для обновления не задана"));
        QStringList columns;
        QStringList values;
        for (const TFieldDef& f : m_fields) {
            if (f.readOnly || f.calculated)
                continue;
            columns << f.name;
            values << QLatin1Char(':') + f.name;
        }
        // Read-only and calculated fields are left out. With fields A and B the statement is
        // "INSERT INTO T (A, B) VALUES (:A, :B);".
        statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                        .arg(m_updateTable, columns.join(QStringLiteral(", ")),
                             values.join(QStringLiteral(", ")));
    }
    // The key reported by ExecuteInsert is written into the row, so a key the database generated
    // shows up in the dataset.
    const QVariant key = m_connection->ExecuteInsert(statement, params, m_keyField);
    const int keyIndex = FieldIndex(m_keyField);
    if (keyIndex >= 0)
        row[keyIndex] = convert(key, m_fields.at(keyIndex));
}

void TDataSet::postEdit()
{
    const Row& row = m_rows.at(m_current);
    const TParams params = rowParams(row, m_original);
    QString statement;
    if (m_explicitUpdates) {
        statement = m_updateSQL.modifySQL;
    } else {
        if (m_updateTable.isEmpty())
            fail(QStringLiteral("таблица для обновления не задана"));
        QStringList assignments;
        for (int i = 0; i < m_fields.size(); ++i) {
            const TFieldDef& f = m_fields.at(i);
            // A field goes into SET only if it is writable, was marked changed, and now differs
            // from its original value. If no field qualifies, nothing is sent.
            if (f.readOnly || f.calculated || !m_changed.at(i) ||
                sameValue(row.at(i), m_original.at(i)))
                continue;
            assignments << QStringLiteral("%1 = :%1").arg(f.name);
        }
        if (assignments.isEmpty())
            return;
        // The WHERE clause uses OLD_<key>, so the row is found by the key it had before editing.
        statement = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :OLD_%3;")
                        .arg(m_updateTable, assignments.join(QStringLiteral(", ")), m_keyField);
    }
    QSqlQuery query = m_connection->Execute(statement, params);
    // This check also applies to an explicit modify statement: touching no row is an error.
    if (query.numRowsAffected() == 0)
        fail(QStringLiteral("запись не найдена: она удалена или изменена на другом рабочем месте"));
}

QString TDataSet::changedTable() const
{
    // The name passed to NotifyChange is the update table, or the dataset's own name when no
    // update table is set.
    return m_updateTable.isEmpty() ? m_name : m_updateTable;
}

void TDataSet::Delete()
{
    requireActive();
    // An unsaved new row is only discarded; no statement runs.
    if (m_state == TDataSetState::Insert) {
        Cancel();
        return;
    }
    // A pending edit is cancelled first, so the row deleted is the row as it was read.
    if (m_state == TDataSetState::Edit)
        Cancel();
    if (m_rows.isEmpty())
        fail(QStringLiteral("нет записи для удаления"));
    if (m_readOnly)
        fail(QStringLiteral("набор данных только для чтения"));
    // What the before-delete handler writes (the work's waiting notifications, say) and the
    // deletion itself succeed or fail together.
    TTransaction transaction(*m_connection);
    if (BeforeDelete)
        BeforeDelete(*this);
    const Row& row = m_rows.at(m_current);
    // The row is passed as its own original, so OLD_ and NEW_ parameters both carry the stored
    // values.
    const TParams params = rowParams(row, row);
    QString statement;
    if (m_explicitUpdates) {
        statement = m_updateSQL.deleteSQL;
    } else {
        if (m_updateTable.isEmpty())
            fail(QStringLiteral("таблица для обновления не задана"));
        statement =
            QStringLiteral("DELETE FROM %1 WHERE %2 = :OLD_%2;").arg(m_updateTable, m_keyField);
    }
    m_connection->Execute(statement, params);
    // The change notice is sent inside the transaction, before Commit.
    m_connection->NotifyChange(changedTable());
    transaction.Commit();
    // The cached row is removed only after the commit. The cursor keeps its position, which is now
    // the next row, or the last row when the last was deleted: with 5 rows, deleting index 4
    // leaves current 3.
    const int removed = m_current;
    m_rows.removeAt(removed);
    // Every later row shifts down by one, so the key index has to be rebuilt.
    invalidateKeyIndex();
    m_current = m_rows.isEmpty() ? 0 : std::min(removed, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    // Models remove the row before views hear that the current row has changed.
    Q_EMIT rowRemoved(removed);
    Q_EMIT currentChanged(CurrentRow());
}

} // namespace vistemar
