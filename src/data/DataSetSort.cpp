// TDataSet's order and look-up: the client-side sort, a posted row moved to its place, the
// index of the integer key, and Locate.
#include "DataSet.h"
#include "DataSetImpl.h"
#include "core/Value.h"

#include <algorithm>

namespace vistemar {

using namespace dataset;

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

} // namespace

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

// A sorted dataset stays sorted: the row just posted moves to its place.
void TDataSet::movePostedRow(bool inserting)
{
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

} // namespace vistemar
