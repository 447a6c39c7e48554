// TDataSet's rows and states: set-up, reading the rows (conversion, calculated fields),
// open, close and refresh, navigation, the fields of the current row, and the edit buffer
// with Edit, Insert, Post and Cancel. Statements that write rows back are in DataSetSql.cpp,
// sorting and locating in DataSetSort.cpp.
#include "DataSet.h"

#include "DataSetImpl.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Value.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <limits>

namespace vistemar {

using namespace dataset;

namespace dataset {

// Ends a pending edit before the position or the rows change: changes are posted, an
// untouched edit or insert is dropped.
void checkBrowseMode(TDataSet& ds)
{
    // A pending edit or insert is ended before the caller moves or re-reads. A modified row is
    // posted, and a failing post throws out of the caller with the edit kept, so the move never
    // happens. An unmodified insert is cancelled, which removes its blank row again.
    if (ds.State() == TDataSetState::Edit || ds.State() == TDataSetState::Insert) {
        if (ds.Modified())
            ds.Post();
        else
            ds.Cancel();
    }
}

// A null and a non-null value never compare equal here, whatever QVariant's own comparison would
// say. Two nulls are equal. Only two non-null values go to QVariant's ==.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = vistemar::IsNull(a);
    const bool bn = vistemar::IsNull(b);
    if (an || bn)
        return an == bn;
    return a == b;
}

} // namespace dataset

TDataSet::TDataSet(TConnection* connection, const QString& name, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_name(name)
{
    setObjectName(name);
    // Closing the connection closes its datasets first.
    connect(connection, &TConnection::aboutToDisconnect, this, &TDataSet::Close);
}

// The message is prefixed with the dataset's name. Being [[noreturn]], nothing after a call to
// fail runs.
[[noreturn]] void TDataSet::fail(const QString& message) const
{
    throw EDatabaseError(m_name + QStringLiteral(": ") + message);
}

void TDataSet::SetSQL(const QStringList& lines)
{
    m_sql = lines.join(QLatin1Char('\n'));
}

// Rows are laid out by field index, so the fields can't change while rows are held. The key
// field's index may move, so the key index is marked stale.
void TDataSet::SetFields(const QList<TFieldDef>& fields)
{
    if (Active())
        fail(QStringLiteral("набор данных открыт"));
    m_fields = fields;
    m_fieldIndex.clear();
    // The hash holds names exactly as declared; FieldIndex does the case-insensitive fallback.
    for (int i = 0; i < m_fields.size(); ++i)
        m_fieldIndex.insert(m_fields.at(i).name, i);
    invalidateKeyIndex();
}

// This and SetUpdateSQL switch the write-back mode, and the later call wins. Both reset the key
// field, which intKeyField depends on, so the key index is marked stale.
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

// For example, with "DTID" declared, asking for "dtid" misses the hash. The walk then returns the
// first field whose name matches in any case, in declaration order.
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

// A null of any type becomes an invalid QVariant, so a null never fails conversion. Other values
// either take the field's type or throw; no value is stored half-converted.
QVariant TDataSet::convert(const QVariant& value, const TFieldDef& field) const
{
    if (vistemar::IsNull(value))
        return QVariant();
    switch (field.type) {
    case TFieldType::Integer: {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        // Reading through long long catches values that would wrap. For example, 3000000000 parses
        // but exceeds int's maximum, so it fails instead of turning negative.
        if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            fail(QStringLiteral("значение \"%1\" поля \"%2\" не является целым числом")
                     .arg(value.toString(), field.name));
        return int(v);
    }
    case TFieldType::Text:
    case TFieldType::Memo:
        // A date-time written into a text field takes the database's text form rather than
        // QVariant's default string.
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
        // A text that DateTimeFromDbText can't parse yields an invalid QDateTime and fails here.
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
    // Booleans and blobs take QVariant's own conversion and never fail.
    case TFieldType::Boolean:
        return value.toBool();
    case TFieldType::Blob:
        return value.toByteArray();
    }
    return value;
}

QVector<int> TDataSet::mapColumns(const QSqlQuery& query) const
{
    return mapColumns(query.record());
}

// The result maps each field index to a result column, found by name, so the query's column order
// doesn't matter. Calculated fields stay -1 and are never read. A missing non-calculated column
// fails the whole read.
QVector<int> TDataSet::mapColumns(const QSqlRecord& record) const
{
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

// Calculated fields are left invalid here; calculate fills them afterwards.
TDataSet::Row TDataSet::readRow(const QSqlQuery& query, const QVector<int>& columnMap) const
{
    Row row(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i) {
        if (columnMap.at(i) >= 0)
            row[i] = convert(query.value(columnMap.at(i)), m_fields.at(i));
    }
    return row;
}

// While the handler runs, the state is CalcFields and m_calcTarget points at this row. Value and
// SetValue then address this row, not the current one, which also lets it run for rows fetched
// before any current row exists. The previous state and target are put back on return and on a
// throw.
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

void TDataSet::runRead(const QString& statement, const TParams& params, bool kept,
                       const std::function<void(QSqlQuery&)>& read) const
{
    if (kept) {
        m_connection->ExecuteKept(statement, params, read);
    } else {
        QSqlQuery query = m_connection->Execute(statement, params);
        read(query);
    }
}

// Example: wanted 50 binds pRows 51. When the 51st row arrives, 50 are held, so more is set and
// the loop stops without keeping that row.
QList<TDataSet::Row> TDataSet::readRows(const QString& statement, const TParams& params, int wanted)
{
    // A page reads one row more than it keeps: that row tells whether more follow.
    TParams p = params;
    if (m_pageSize > 0)
        p.Set(QStringLiteral("pRows"), wanted + 1);
    QList<Row> rows;
    bool more = false;
    const auto read = [&](QSqlQuery& query) {
        // The read callback starts from nothing each time it is called, so rows from an earlier
        // call are never mixed in.
        rows.clear();
        more = false;
        const QVector<int> map = mapColumns(query);
        while (query.next()) {
            if (m_pageSize > 0 && rows.size() == wanted) {
                more = true;
                break;
            }
            rows.append(readRow(query, map));
        }
    };
    runRead(statement, p, m_kept, read);
    if (m_pageSize > 0) {
        m_morePages = more;
        // m_lastRead is the last kept row; the next-page statement binds its values as
        // LAST_<field>.
        if (!rows.isEmpty())
            m_lastRead = rows.constLast();
    }
    return rows;
}

// Paging state is cleared first. Without pages, m_pageSize is 0 and wanted has no effect in
// readRows. Every row is calculated before sorting, so a calculated field can be the sort field.
void TDataSet::fetch(int wanted)
{
    m_lastRead.clear();
    m_morePages = false;
    m_rows = readRows(m_sql, m_params, std::max(wanted, m_pageSize));
    invalidateKeyIndex();
    for (Row& row : m_rows)
        calculate(row);
    sortRows();
}

void TDataSet::Open()
{
    open(true);
}

void TDataSet::OpenEmpty()
{
    open(false);
}

// An open dataset is neither re-read nor reset. If reading fails, the dataset is left closed and
// empty before the exception goes on.
void TDataSet::open(bool read)
{
    if (Active())
        return;
    if (m_fields.isEmpty())
        fail(QStringLiteral("поля не заданы"));
    // The state is Browse while calculated fields are filled during the fetch.
    m_state = TDataSetState::Browse;
    if (read) {
        try {
            fetch();
        } catch (...) {
            m_state = TDataSetState::Inactive;
            m_rows.clear();
            throw;
        }
    } else {
        m_rows.clear();
        m_lastRead.clear();
        m_morePages = false;
        invalidateKeyIndex();
    }
    m_current = 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    Q_EMIT reset();
    Q_EMIT opened();
    Q_EMIT stateChanged();
    Q_EMIT currentChanged(CurrentRow());
}

// Closing during an edit drops the edit without posting: the rows, the original and the modified
// flag all go.
void TDataSet::Close()
{
    if (!Active())
        return;
    m_state = TDataSetState::Inactive;
    m_rows.clear();
    m_lastRead.clear();
    m_morePages = false;
    invalidateKeyIndex();
    m_original.clear();
    m_modified = false;
    m_current = 0;
    m_bof = m_eof = true;
    Q_EMIT reset();
    Q_EMIT closed();
    Q_EMIT stateChanged();
}

// This fails while closed and also in Edit, Insert or CalcFields.
void TDataSet::requireBrowse(const char* operation) const
{
    requireActive();
    if (m_state != TDataSetState::Browse)
        fail(QStringLiteral("операция \"%1\" невозможна во время правки")
                 .arg(QLatin1String(operation)));
}

// The key and sort value of the current row are taken before the fetch replaces the rows. A
// pending edit has already been posted or dropped at that point.
void TDataSet::Refresh()
{
    requireActive();
    checkBrowseMode(*this);
    const int keyIndex = m_keyField.isEmpty() ? -1 : FieldIndex(m_keyField);
    const QVariant key =
        (keyIndex >= 0 && !m_rows.isEmpty()) ? m_rows.at(m_current).at(keyIndex) : QVariant();
    const int oldCurrent = m_current;
    const int sortIndex = m_sortField.isEmpty() ? -1 : FieldIndex(m_sortField);
    const QVariant sortValue =
        (sortIndex >= 0 && !m_rows.isEmpty()) ? m_rows.at(m_current).at(sortIndex) : QVariant();
    // By pages: down to the current row and a page more.
    fetch(m_pageSize > 0 ? oldCurrent + 1 + m_pageSize : 0);
    if (m_pageSize > 0 && keyIndex >= 0 && key.isValid())
        fetchUntilKey(key, sortValue);
    // When the key can't be found again, the row stays at the old index, clamped to the new row
    // count.
    int target = std::min(oldCurrent, std::max(0, int(m_rows.size()) - 1));
    if (keyIndex >= 0 && key.isValid()) {
        // On the integer key field, only the hash look-up is used; when it finds nothing, no
        // linear search follows. Other key fields are compared row by row with sameValue.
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

// The row index is clamped into the held rows, and is 0 when there are none.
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

// At the last held row, FetchMore reads the next page. If it adds nothing (no pages, or none
// left), eof is set and the position stays. Otherwise the move goes to the first appended row.
void TDataSet::Next()
{
    requireActive();
    checkBrowseMode(*this);
    // A dataset read by pages reads its next page here.
    if (m_current + 1 >= m_rows.size() && FetchMore() == 0) {
        m_eof = true;
        return;
    }
    m_bof = false;
    setCurrent(m_current + 1);
}

// At the first row, only bof is set; the position stays.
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

// recNo counts from 1. A number outside the held rows is ignored, with position and flags
// unchanged, though any pending edit has already been ended.
void TDataSet::SetRecNo(int recNo)
{
    requireActive();
    checkBrowseMode(*this);
    if (recNo < 1 || recNo > m_rows.size())
        return;
    m_bof = m_eof = false;
    setCurrent(recNo - 1);
}

// During OnCalcFields, the target row is read before any active check. An empty dataset gives an
// invalid QVariant, but an unknown field name still fails.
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

// Out-of-range arguments give an invalid QVariant instead of failing, so views can ask freely.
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
    // In CalcFields state, only calculated fields may be written, and only into the row being
    // calculated.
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
    // Converting first means a bad value throws with the row untouched.
    const QVariant converted = convert(value, def);
    Row& row = m_rows[m_current];
    // The early return needs the field already marked as changed. Setting a field to its current
    // value for the first time still marks it changed and the row modified.
    if (sameValue(row.at(f), converted) && m_changed.at(f))
        return;
    row[f] = converted;
    m_changed[f] = true;
    m_modified = true;
    Q_EMIT rowChanged(m_current);
}

// Calling Edit while already editing or inserting does nothing. The row is edited in place in
// m_rows; m_original keeps the copy that Cancel puts back.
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

// The position is clamped to 0..row count, so Append's position lands after the last row. The
// blank row holds only invalid values. The row indexes after it shift, so the key index is marked
// stale.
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

// Posting outside Edit or Insert does nothing. A throw from BeforePost or from the write keeps the
// state and the edit. AfterPost runs last, after the signals, so a throw from it reaches the
// caller with the row already posted and the state already Browse.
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
    // The row is recalculated because its stored fields may have changed what the calculated ones
    // show.
    calculate(m_rows[m_current]);
    // Keep a sorted dataset sorted.
    if (!m_sortField.isEmpty())
        movePostedRow(inserting);
    Q_EMIT rowChanged(m_current);
    Q_EMIT stateChanged();
    Q_EMIT currentChanged(CurrentRow());
    if (AfterPost)
        AfterPost(*this);
}

// Cancelling a new row removes it, and the current index stays where it was, clamped. Example:
// appending to 5 rows puts the new row at index 5; cancelling it leaves index 4. Outside Edit and
// Insert, nothing happens.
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

} // namespace vistemar
