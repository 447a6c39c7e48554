#include "DataSet.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Value.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <limits>

namespace vistemar {

namespace {

// Orders Null before any value, then by the value itself.
int compareValues(const QVariant& a, const QVariant& b)
{
    const bool an = vistemar::IsNull(a);
    const bool bn = vistemar::IsNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return -1;
    if (order == QPartialOrdering::Greater)
        return 1;
    return 0;
}

// Ends a pending edit before the position or the rows change: changes are posted, an
// untouched edit or insert is dropped.
void checkBrowseMode(TDataSet& ds)
{
    if (ds.State() == TDataSetState::Edit || ds.State() == TDataSetState::Insert) {
        if (ds.Modified())
            ds.Post();
        else
            ds.Cancel();
    }
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = vistemar::IsNull(a);
    const bool bn = vistemar::IsNull(b);
    if (an || bn)
        return an == bn;
    return a == b;
}

} // namespace

TDataSet::TDataSet(TConnection* connection, const QString& name, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_name(name)
{
    setObjectName(name);
    // Closing the connection closes its datasets first.
    connect(connection, &TConnection::aboutToDisconnect, this, &TDataSet::Close);
}

[[noreturn]] void TDataSet::fail(const QString& message) const
{
    throw EDatabaseError(m_name + QStringLiteral(": ") + message);
}

void TDataSet::SetSQL(const QStringList& lines)
{
    m_sql = lines.join(QLatin1Char('\n'));
}

void TDataSet::SetFields(const QList<TFieldDef>& fields)
{
    if (Active())
        fail(QStringLiteral("набор данных открыт"));
    m_fields = fields;
    m_fieldIndex.clear();
    for (int i = 0; i < m_fields.size(); ++i)
        m_fieldIndex.insert(m_fields.at(i).name, i);
    invalidateKeyIndex();
}

void TDataSet::SetUpdateTable(const QString& table, const QString& keyField)
{
    m_updateTable = table;
    m_keyField = keyField;
    m_explicitUpdates = false;
    invalidateKeyIndex();
}

void TDataSet::SetUpdateSQL(const TUpdateSQL& statements, const QString& keyField)
{
    m_updateSQL = statements;
    m_keyField = keyField;
    m_explicitUpdates = true;
    invalidateKeyIndex();
}

void TDataSet::SetSort(const QString& field, bool descending)
{
    m_sortField = field;
    m_sortDescending = descending;
}

int TDataSet::FieldIndex(const QString& name) const
{
    // Callers nearly always spell a name as declared: one hash look-up, no case folding.
    const auto exact = m_fieldIndex.constFind(name);
    if (exact != m_fieldIndex.cend())
        return *exact;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TDataSet::requireField(const QString& name) const
{
    const int index = FieldIndex(name);
    if (index < 0)
        fail(QStringLiteral("поле \"%1\" не найдено").arg(name));
    return index;
}

void TDataSet::requireActive() const
{
    if (!Active())
        fail(QStringLiteral("набор данных закрыт"));
}

QVariant TDataSet::convert(const QVariant& value, const TFieldDef& field) const
{
    if (vistemar::IsNull(value))
        return QVariant();
    switch (field.type) {
    case TFieldType::Integer: {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            fail(QStringLiteral("значение \"%1\" поля \"%2\" не является целым числом")
                     .arg(value.toString(), field.name));
        return int(v);
    }
    case TFieldType::Text:
    case TFieldType::Memo:
        return value.typeId() == QMetaType::QDateTime ? DateTimeToDbText(value.toDateTime())
                                                      : value.toString();
    case TFieldType::DateTime: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDateTime)
            dt = NormalizeDateTime(value.toDateTime());
        else if (value.typeId() == QMetaType::QDate)
            dt = MakeDateTime(value.toDate());
        else
            dt = DateTimeFromDbText(value.toString());
        if (!dt.isValid())
            fail(QStringLiteral("значение \"%1\" поля \"%2\" не является датой и временем")
                     .arg(value.toString(), field.name));
        return dt;
    }
    case TFieldType::Float: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("значение \"%1\" поля \"%2\" не является числом")
                     .arg(value.toString(), field.name));
        return v;
    }
    case TFieldType::Boolean:
        return value.toBool();
    case TFieldType::Blob:
        return value.toByteArray();
    }
    return value;
}

QVector<int> TDataSet::mapColumns(const QSqlQuery& query) const
{
    const QSqlRecord record = query.record();
    QVector<int> map(m_fields.size(), -1);
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).calculated)
            continue;
        const int column = record.indexOf(m_fields.at(i).name);
        if (column < 0)
            fail(QStringLiteral("поле \"%1\" не найдено").arg(m_fields.at(i).name));
        map[i] = column;
    }
    return map;
}

TDataSet::Row TDataSet::readRow(const QSqlQuery& query, const QVector<int>& columnMap) const
{
    Row row(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i) {
        if (columnMap.at(i) >= 0)
            row[i] = convert(query.value(columnMap.at(i)), m_fields.at(i));
    }
    return row;
}

void TDataSet::calculate(Row& row)
{
    if (!OnCalcFields)
        return;
    const TDataSetState saved = m_state;
    Row* savedTarget = m_calcTarget;
    m_state = TDataSetState::CalcFields;
    m_calcTarget = &row;
    try {
        OnCalcFields(*this);
    } catch (...) {
        m_state = saved;
        m_calcTarget = savedTarget;
        throw;
    }
    m_state = saved;
    m_calcTarget = savedTarget;
}

void TDataSet::fetch()
{
    QSqlQuery query = m_connection->Execute(m_sql, m_params);
    const QVector<int> map = mapColumns(query);
    QList<Row> rows;
    while (query.next())
        rows.append(readRow(query, map));
    m_rows = std::move(rows);
    invalidateKeyIndex();
    for (Row& row : m_rows)
        calculate(row);
    sortRows();
}

void TDataSet::sortRows()
{
    if (m_sortField.isEmpty())
        return;
    const int f = requireField(m_sortField);
    const bool desc = m_sortDescending;
    const auto before = [f, desc](const Row& a, const Row& b) {
        const int c = compareValues(a.at(f), b.at(f));
        return desc ? c > 0 : c < 0;
    };
    // The query usually delivers the rows in this order already: one pass confirms it.
    if (std::is_sorted(m_rows.cbegin(), m_rows.cend(), before))
        return;
    std::stable_sort(m_rows.begin(), m_rows.end(), before);
    invalidateKeyIndex();
}

int TDataSet::intKeyField() const
{
    if (m_keyField.isEmpty())
        return -1;
    const int f = FieldIndex(m_keyField);
    return (f >= 0 && m_fields.at(f).type == TFieldType::Integer) ? f : -1;
}

int TDataSet::rowOfKey(int key) const
{
    const int f = intKeyField();
    if (f < 0)
        return -1;
    if (!m_keyIndexValid) {
        m_keyIndex.clear();
        m_keyIndex.reserve(m_rows.size());
        for (int i = int(m_rows.size()) - 1; i >= 0; --i) { // backwards: the first row wins
            const QVariant& v = m_rows.at(i).at(f);
            if (!vistemar::IsNull(v))
                m_keyIndex.insert(v.toInt(), i);
        }
        m_keyIndexValid = true;
    }
    const int row = m_keyIndex.value(key, -1);
    // The index follows every change of the rows; this guards against a missed one.
    Q_ASSERT(row < 0 || m_rows.at(row).at(f).toInt() == key);
    return row;
}

void TDataSet::Open()
{
    if (Active())
        return;
    if (m_fields.isEmpty())
        fail(QStringLiteral("поля не заданы"));
    // The state is Browse while calculated fields are filled during the fetch.
    m_state = TDataSetState::Browse;
    try {
        fetch();
    } catch (...) {
        m_state = TDataSetState::Inactive;
        m_rows.clear();
        throw;
    }
    m_current = 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    Q_EMIT reset();
    Q_EMIT opened();
    Q_EMIT stateChanged();
    Q_EMIT currentChanged(CurrentRow());
}

void TDataSet::Close()
{
    if (!Active())
        return;
    m_state = TDataSetState::Inactive;
    m_rows.clear();
    invalidateKeyIndex();
    m_original.clear();
    m_modified = false;
    m_current = 0;
    m_bof = m_eof = true;
    Q_EMIT reset();
    Q_EMIT closed();
    Q_EMIT stateChanged();
}

int TDataSet::ExecSQL()
{
    QSqlQuery query = m_connection->Execute(m_sql, m_params);
    return query.numRowsAffected();
}

void TDataSet::requireBrowse(const char* operation) const
{
    requireActive();
    if (m_state != TDataSetState::Browse)
        fail(QStringLiteral("операция \"%1\" невозможна во время правки")
                 .arg(QLatin1String(operation)));
}

void TDataSet::Refresh()
{
    requireActive();
    checkBrowseMode(*this);
    const int keyIndex = m_keyField.isEmpty() ? -1 : FieldIndex(m_keyField);
    const QVariant key =
        (keyIndex >= 0 && !m_rows.isEmpty()) ? m_rows.at(m_current).at(keyIndex) : QVariant();
    const int oldCurrent = m_current;
    fetch();
    int target = std::min(oldCurrent, std::max(0, int(m_rows.size()) - 1));
    if (keyIndex >= 0 && key.isValid()) {
        const int found = keyIndex == intKeyField() ? rowOfKey(key.toInt()) : -1;
        if (found >= 0) {
            target = found;
        } else if (keyIndex != intKeyField()) {
            for (int i = 0; i < m_rows.size(); ++i) {
                if (sameValue(m_rows.at(i).at(keyIndex), key)) {
                    target = i;
                    break;
                }
            }
        }
    }
    m_current = m_rows.isEmpty() ? 0 : target;
    m_bof = m_current == 0;
    m_eof = m_rows.isEmpty();
    Q_EMIT reset();
    Q_EMIT currentChanged(CurrentRow());
}

bool TDataSet::RefreshRow()
{
    requireBrowse("RefreshRow");
    if (m_rows.isEmpty())
        return false;
    const int keyIndex = requireField(m_keyField);
    TParams params;
    QString statement;
    if (m_explicitUpdates && !m_updateSQL.refreshSQL.isEmpty()) {
        statement = m_updateSQL.refreshSQL;
    } else {
        if (m_updateTable.isEmpty())
            fail(QStringLiteral("таблица для обновления не задана"));
        statement =
            QStringLiteral("SELECT * FROM %1 WHERE %2 = :NEW_%2;").arg(m_updateTable, m_keyField);
    }
    params.Set(QStringLiteral("NEW_") + m_keyField, m_rows.at(m_current).at(keyIndex));
    QSqlQuery query = m_connection->Execute(statement, params);
    const QVector<int> map = mapColumns(query);
    if (!query.next())
        return false;
    Row row = readRow(query, map);
    calculate(row);
    m_rows[m_current] = row;
    Q_EMIT rowChanged(m_current);
    return true;
}

void TDataSet::setCurrent(int row, bool notify)
{
    m_current = m_rows.isEmpty() ? 0 : std::clamp(row, 0, int(m_rows.size()) - 1);
    if (notify)
        Q_EMIT currentChanged(CurrentRow());
}

void TDataSet::First()
{
    requireActive();
    checkBrowseMode(*this);
    m_bof = true;
    m_eof = m_rows.isEmpty();
    setCurrent(0);
}

void TDataSet::Last()
{
    requireActive();
    checkBrowseMode(*this);
    m_eof = m_rows.isEmpty();
    m_bof = m_rows.isEmpty();
    setCurrent(int(m_rows.size()) - 1);
}

void TDataSet::Next()
{
    requireActive();
    checkBrowseMode(*this);
    if (m_current + 1 >= m_rows.size()) {
        m_eof = true;
        return;
    }
    m_bof = false;
    setCurrent(m_current + 1);
}

void TDataSet::Prior()
{
    requireActive();
    checkBrowseMode(*this);
    if (m_current <= 0) {
        m_bof = true;
        return;
    }
    m_eof = false;
    setCurrent(m_current - 1);
}

void TDataSet::SetRecNo(int recNo)
{
    requireActive();
    checkBrowseMode(*this);
    if (recNo < 1 || recNo > m_rows.size())
        return;
    m_bof = m_eof = false;
    setCurrent(recNo - 1);
}

bool TDataSet::Locate(const QString& field, const QVariant& value)
{
    requireActive();
    checkBrowseMode(*this);
    const int f = requireField(field);
    const QVariant wanted = convert(value, m_fields.at(f));
    if (f == intKeyField()) {
        const int row = vistemar::IsNull(wanted) ? -1 : rowOfKey(wanted.toInt());
        if (row < 0)
            return false;
        m_bof = m_eof = false;
        setCurrent(row);
        return true;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        if (sameValue(m_rows.at(i).at(f), wanted)) {
            m_bof = m_eof = false;
            setCurrent(i);
            return true;
        }
    }
    return false;
}

QVariant TDataSet::Value(const QString& field) const
{
    const int f = requireField(field);
    if (m_state == TDataSetState::CalcFields && m_calcTarget)
        return m_calcTarget->at(f);
    requireActive();
    if (m_rows.isEmpty())
        return QVariant();
    return m_rows.at(m_current).at(f);
}

bool TDataSet::IsNull(const QString& field) const
{
    return vistemar::IsNull(Value(field));
}

QVariant TDataSet::RowValue(int row, int fieldIndex) const
{
    if (row < 0 || row >= m_rows.size() || fieldIndex < 0 || fieldIndex >= m_fields.size())
        return QVariant();
    return m_rows.at(row).at(fieldIndex);
}

void TDataSet::SetValue(const QString& field, const QVariant& value)
{
    const int f = requireField(field);
    const TFieldDef& def = m_fields.at(f);
    if (m_state == TDataSetState::CalcFields && m_calcTarget) {
        if (!def.calculated)
            fail(QStringLiteral("поле \"%1\" не вычисляемое").arg(def.name));
        (*m_calcTarget)[f] = convert(value, def);
        return;
    }
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        fail(QStringLiteral("набор данных не в режиме правки"));
    if (def.readOnly || def.calculated)
        fail(QStringLiteral("поле \"%1\" только для чтения").arg(def.name));
    const QVariant converted = convert(value, def);
    Row& row = m_rows[m_current];
    if (sameValue(row.at(f), converted) && m_changed.at(f))
        return;
    row[f] = converted;
    m_changed[f] = true;
    m_modified = true;
    Q_EMIT rowChanged(m_current);
}

void TDataSet::Edit()
{
    requireActive();
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return;
    if (m_readOnly)
        fail(QStringLiteral("набор данных только для чтения"));
    if (m_rows.isEmpty()) { // editing an empty dataset starts a new row
        Append();
        return;
    }
    m_original = m_rows.at(m_current);
    m_changed = QVector<bool>(m_fields.size(), false);
    m_modified = false;
    m_state = TDataSetState::Edit;
    Q_EMIT stateChanged();
}

void TDataSet::startInsert(int position)
{
    requireActive();
    checkBrowseMode(*this);
    if (m_readOnly)
        fail(QStringLiteral("набор данных только для чтения"));
    position = std::clamp(position, 0, int(m_rows.size()));
    m_rows.insert(position, Row(m_fields.size()));
    invalidateKeyIndex();
    m_original.clear();
    m_changed = QVector<bool>(m_fields.size(), false);
    m_modified = false;
    m_state = TDataSetState::Insert;
    m_current = position;
    m_bof = m_eof = false;
    Q_EMIT rowInserted(position);
    Q_EMIT stateChanged();
    Q_EMIT currentChanged(CurrentRow());
}

void TDataSet::Insert()
{
    startInsert(m_rows.isEmpty() ? 0 : m_current);
}

void TDataSet::Append()
{
    startInsert(int(m_rows.size()));
}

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
        statement = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                        .arg(m_updateTable, columns.join(QStringLiteral(", ")),
                             values.join(QStringLiteral(", ")));
    }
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
            if (f.readOnly || f.calculated || !m_changed.at(i) ||
                sameValue(row.at(i), m_original.at(i)))
                continue;
            assignments << QStringLiteral("%1 = :%1").arg(f.name);
        }
        if (assignments.isEmpty())
            return;
        statement = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :OLD_%3;")
                        .arg(m_updateTable, assignments.join(QStringLiteral(", ")), m_keyField);
    }
    QSqlQuery query = m_connection->Execute(statement, params);
    if (query.numRowsAffected() == 0)
        fail(QStringLiteral("запись не найдена: она удалена или изменена на другом рабочем месте"));
}

void TDataSet::Post()
{
    requireActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    if (BeforePost)
        BeforePost(*this);
    const bool inserting = m_state == TDataSetState::Insert;
    if (inserting)
        postInsert();
    else
        postEdit();
    m_connection->NotifyChange(changedTable());
    m_state = TDataSetState::Browse;
    m_original.clear();
    m_modified = false;
    if (inserting)
        invalidateKeyIndex(); // the new row has its key now
    calculate(m_rows[m_current]);
    // Keep a sorted dataset sorted: move the posted row to its place.
    if (!m_sortField.isEmpty()) {
        const int f = requireField(m_sortField);
        const Row posted = m_rows.at(m_current);
        const int from = m_current;
        m_rows.removeAt(from);
        int to = 0;
        while (to < m_rows.size()) {
            const int c = compareValues(m_rows.at(to).at(f), posted.at(f));
            if (m_sortDescending ? c < 0 : c > 0)
                break;
            ++to;
        }
        // Among equal values a new row goes first, like a fresh read of the query would
        // most likely place the latest row.
        if (inserting) {
            while (to > 0 && compareValues(m_rows.at(to - 1).at(f), posted.at(f)) == 0)
                --to;
        }
        m_rows.insert(to, posted);
        m_current = to;
        if (from != to) {
            invalidateKeyIndex();
            Q_EMIT rowMoved(from, to);
        }
    }
    Q_EMIT rowChanged(m_current);
    Q_EMIT stateChanged();
    Q_EMIT currentChanged(CurrentRow());
    if (AfterPost)
        AfterPost(*this);
}

QString TDataSet::changedTable() const
{
    return m_updateTable.isEmpty() ? m_name : m_updateTable;
}

void TDataSet::Cancel()
{
    if (m_state == TDataSetState::Insert) {
        const int row = m_current;
        m_rows.removeAt(row);
        invalidateKeyIndex();
        m_state = TDataSetState::Browse;
        m_modified = false;
        m_current = m_rows.isEmpty() ? 0 : std::min(row, int(m_rows.size()) - 1);
        m_eof = m_rows.isEmpty();
        Q_EMIT rowRemoved(row);
        Q_EMIT stateChanged();
        Q_EMIT currentChanged(CurrentRow());
    } else if (m_state == TDataSetState::Edit) {
        m_rows[m_current] = m_original;
        m_original.clear();
        m_state = TDataSetState::Browse;
        m_modified = false;
        Q_EMIT rowChanged(m_current);
        Q_EMIT stateChanged();
    }
}

void TDataSet::Delete()
{
    requireActive();
    if (m_state == TDataSetState::Insert) {
        Cancel();
        return;
    }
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
    m_connection->NotifyChange(changedTable());
    transaction.Commit();
    const int removed = m_current;
    m_rows.removeAt(removed);
    invalidateKeyIndex();
    m_current = m_rows.isEmpty() ? 0 : std::min(removed, int(m_rows.size()) - 1);
    m_eof = m_rows.isEmpty();
    Q_EMIT rowRemoved(removed);
    Q_EMIT currentChanged(CurrentRow());
}

} // namespace vistemar
