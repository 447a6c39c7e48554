// TDataSet read by pages: the next page after the last row read, and a refresh that reads
// on until it finds the current row again.
#include "DataSet.h"
#include "DataSetImpl.h"
#include "core/Value.h"

#include <algorithm>

namespace vistemar {

using namespace dataset;

void TDataSet::SetPages(int pageSize, const QStringList& nextPageLines)
{
    if (Active())
        fail(QStringLiteral("набор данных открыт"));
    m_pageSize = std::max(0, pageSize);
    m_nextPageSql = nextPageLines.join(QLatin1Char('\n'));
}

bool TDataSet::CanFetchMore() const
{
    return m_pageSize > 0 && m_morePages && m_state == TDataSetState::Browse &&
           !m_lastRead.isEmpty();
}

int TDataSet::FetchMore()
{
    const int first = int(m_rows.size());
    const int added = appendPage();
    if (added > 0)
        Q_EMIT rowsAppended(first, first + added - 1);
    return added;
}

int TDataSet::appendPage()
{
    if (!CanFetchMore())
        return 0;
    TParams params = m_params;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_fields.at(i).calculated)
            params.Set(QStringLiteral("LAST_") + m_fields.at(i).name, m_lastRead.at(i));
    }
    QList<Row> rows = readRows(m_nextPageSql, params, m_pageSize);
    // A row posted here may have moved past the last row read: it is not read twice. The
    // key index, once built, takes the new rows as they come.
    const int key = intKeyField();
    const int first = int(m_rows.size());
    for (Row& row : rows) {
        const bool keyed = key >= 0 && !vistemar::IsNull(row.at(key));
        if (keyed && rowOfKey(row.at(key).toInt()) >= 0)
            continue;
        calculate(row);
        if (keyed)
            m_keyIndex.insert(row.at(key).toInt(), int(m_rows.size()));
        m_rows.append(std::move(row));
    }
    return int(m_rows.size()) - first;
}

void TDataSet::fetchUntilKey(const QVariant& key, const QVariant& sortValue)
{
    const int keyIndex = FieldIndex(m_keyField);
    const int sortIndex = m_sortField.isEmpty() ? -1 : FieldIndex(m_sortField);
    const auto found = [&] {
        if (keyIndex == intKeyField())
            return rowOfKey(key.toInt()) >= 0;
        for (const Row& row : std::as_const(m_rows)) {
            if (sameValue(row.at(keyIndex), key))
                return true;
        }
        return false;
    };
    // The rows read so far end before the sort value of the row sought: it may follow.
    const auto before = [&] {
        if (sortIndex < 0 || m_rows.isEmpty())
            return true;
        const QVariant last = m_rows.constLast().at(sortIndex);
        if (vistemar::IsNull(last) || vistemar::IsNull(sortValue))
            return vistemar::IsNull(sortValue);
        const QPartialOrdering order = QVariant::compare(last, sortValue);
        return m_sortDescending ? order != QPartialOrdering::Less
                                : order != QPartialOrdering::Greater;
    };
    while (!found() && before() && CanFetchMore()) {
        if (appendPage() == 0)
            break;
    }
}

} // namespace vistemar
