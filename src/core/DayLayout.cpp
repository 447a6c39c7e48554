/*
 * Turns a working day into grid geometry. SetWorkDay builds the header's label blocks, SetMasters
 * sets the row keys, and SetDate sets the column times and clears the cell array. MarkWork then
 * writes work keys into cells. SetDate has to follow the other two setters, because only it sizes
 * CellDTID and the per-row hours to the current counts; MarkWork does nothing while CellDTID is
 * not sized to the columns. The grid's queries (MergeCells, TimeLabel, IsOffCell, DTIDAt) only
 * read these arrays.
 */
#include "DayLayout.h"

#include "DateTime.h"

#include <algorithm>

namespace vistemar {

void TDayLayout::SetWorkDay(const TWorkDay& day)
{
    m_day = day;
    const int n = SlotCount();
    const int cols = ColCount();
    ColTime.resize(cols);

    // Label units: unit 0 is column 1, unit N column 2N, unit k the pair 2k, 2k+1. With short
    // slots only full hours and the day's ends are labelled; an unlabelled unit joins the
    // label strictly nearest to it and stays alone when two are as near.
    const bool everySlot = m_day.SlotMin >= 30;
    // Example: begin 9:00, 15-minute slots to 11:00, N = 8. Units 0, 4 and 8 (9:00, 10:00 and
    // 11:00) are labelled.
    QVector<bool> labelled(n + 1);
    for (int k = 0; k <= n; ++k)
        labelled[k] =
            everySlot || k == 0 || k == n || (m_day.BeginMin + k * m_day.SlotMin) % 60 == 0;
    // Both scans stop because units 0 and n are always labelled. In the example, unit 1 joins 0,
    // unit 3 joins 4, and unit 2, two units from each label, stays its own unlabelled owner.
    QVector<int> owner(n + 1);
    for (int k = 0; k <= n; ++k) {
        owner[k] = k;
        if (labelled[k])
            continue;
        int left = k;
        while (!labelled[left])
            --left;
        int right = k;
        while (!labelled[right])
            ++right;
        if (k - left < right - k)
            owner[k] = left;
        else if (right - k < k - left)
            owner[k] = right;
    }
    // Unit k covers columns 2k and 2k+1, except unit 0 (column 1 only) and unit n (column 2n
    // only).
    const auto firstCol = [](int k) { return k == 0 ? 1 : 2 * k; };
    const auto lastCol = [n](int k) { return k == n ? 2 * n : 2 * k + 1; };
    m_headerLeft.fill(0, cols);
    m_headerRight.fill(0, cols);
    m_headerUnit.fill(-1, cols);
    // Each column gets the outer columns of the run of adjacent units sharing its owner. In the
    // example, units 3 and 4 both have owner 4, so columns 6 to 9 all get left 6 and right 9;
    // column 0 keeps bounds 0 and unit -1.
    for (int k = 0; k <= n; ++k) {
        int from = k;
        while (from > 0 && owner[from - 1] == owner[k])
            --from;
        int to = k;
        while (to < n && owner[to + 1] == owner[k])
            ++to;
        for (int c = firstCol(k); c <= lastCol(k); ++c) {
            m_headerLeft[c] = firstCol(from);
            m_headerRight[c] = lastCol(to);
            m_headerUnit[c] = labelled[owner[k]] ? owner[k] : -1;
        }
    }
}

void TDayLayout::SetMasters(const QVector<int>& masterIds)
{
    RowMstrID.fill(0, FixedRows + int(masterIds.size()));
    for (int i = 0; i < masterIds.size(); ++i)
        RowMstrID[FixedRows + i] = masterIds.at(i);
    // CellDTID keeps its old row count, so DTIDAt reports 0 for added rows until SetDate.
    ColTime.resize(ColCount());
}

void TDayLayout::SetDate(QDate date)
{
    m_date = date;
    ColTime.resize(ColCount());
    // Column 0 holds the names, so its time is the scale's zero rather than a slot time.
    ColTime[0] = ZeroDateTime();
    const QDateTime midnight = MakeDateTime(date);
    const auto at = [&](int k) {
        return midnight.addSecs(qint64(m_day.BeginMin + k * m_day.SlotMin) * 60);
    };
    ColTime[1] = at(0);
    // Both columns of an inner boundary share Tk. For example, with begin 9:00 and 30-minute
    // slots, columns 2 and 3 are 9:30, and columns 4 and 5 are 10:00.
    for (int k = 1; k < SlotCount(); ++k) {
        ColTime[2 * k] = at(k);
        ColTime[2 * k + 1] = at(k);
    }
    ColTime[LastCol()] = at(SlotCount());

    CellDTID.resize(ColCount());
    for (QVector<int>& column : CellDTID)
        column.fill(0, RowCount());
    m_rowHours.fill(TWorkHours{true, m_day.BeginMin, m_day.EndMin}, RowCount());
}

QString TDayLayout::TimeLabel(int col) const
{
    // Only a block's first column gets text, so a merged block shows its label once.
    if (col < 1 || col >= m_headerLeft.size() || m_headerLeft.at(col) != col)
        return {};
    const int unit = m_headerUnit.at(col);
    return unit < 0 ? QString() : FormatClock(m_day.BeginMin + unit * m_day.SlotMin);
}

Qt::Alignment TDayLayout::TimeLabelAlignment(int col) const
{
    if (col < 1 || col >= m_headerLeft.size())
        return Qt::AlignHCenter;
    const int unit = m_headerUnit.at(col);
    // The begin label moves to the left edge only when its block reaches past column 1, that is,
    // when unlabelled units joined it; the end label is treated the same way on the right.
    if (unit == 0 && m_headerRight.at(col) > 1)
        return Qt::AlignLeft;
    if (unit == SlotCount() && m_headerLeft.at(col) < LastCol())
        return Qt::AlignRight;
    return Qt::AlignHCenter;
}

void TDayLayout::MarkWork(int row, const TDayWork& work, const TSetText& setText)
{
    if (!work.BeginDT.isValid() || !work.EndDT.isValid())
        return;
    if (row < 0 || row >= RowCount() || CellDTID.size() != ColCount())
        return;
    const QDateTime& b = work.BeginDT;
    const QDateTime& e = work.EndDT;
    const int id = work.DTID;
    const auto markWithText = [&](int c) {
        mark(c, row, id);
        if (id != 0 && setText)
            setText(c, work.Txt);
    };
    const auto t = [this](int c) -> const QDateTime& { return ColTime.at(c); };

    if (b <= t(1) && t(1) <= e)
        markWithText(1);
    const int last = LastCol();
    if (b <= t(last) && t(last) <= e)
        mark(last, row, id);
    // An even column's time is the right edge of its half slot, and an odd column's time is the
    // left edge. For a work 9:30–10:30 (30-minute slots from 9:00), column 3 matches the begin and
    // gets the text, columns 4 and 5 lie strictly inside, and column 6 matches the end.
    for (int c = 2; c <= last - 1; ++c) {
        if (b < t(c) && t(c) < e)
            mark(c, row, id);
        else if (t(c) == e && t(c + 1) == e)
            mark(c, row, id);
        else if (t(c) == b && t(c - 1) == b)
            markWithText(c);
    }
}

void TDayLayout::SetRowHours(int row, const TWorkHours& hours)
{
    if (row >= FixedRows && row < m_rowHours.size())
        m_rowHours[row] = hours;
}

TWorkHours TDayLayout::RowHours(int row) const
{
    return row >= 0 && row < m_rowHours.size() ? m_rowHours.at(row)
                                               : TWorkHours{true, m_day.BeginMin, m_day.EndMin};
}

qint64 TDayLayout::secondsOfDay(const QDateTime& moment) const
{
    return MakeDateTime(m_date).secsTo(moment);
}

bool TDayLayout::IsWorking(int row, const QDateTime& from, const QDateTime& to) const
{
    const TWorkHours hours = RowHours(row);
    return hours.Works && secondsOfDay(from) >= qint64(hours.BeginMin) * 60 &&
           secondsOfDay(to) <= qint64(hours.EndMin) * 60;
}

QDateTime TDayLayout::NewWorkEnd(int row, const QDateTime& begin) const
{
    const QDateTime midnight = MakeDateTime(m_date);
    // Example: 15-minute slots give an hour; 90-minute slots give one slot. The master's end caps
    // the result only when the begin falls inside his hours, tested over its first second.
    QDateTime end = begin.addSecs(qint64(std::max(60, m_day.SlotMin)) * 60);
    end = std::min(end, midnight.addSecs(qint64(m_day.EndMin) * 60));
    if (IsWorking(row, begin, begin.addSecs(1)))
        end = std::min(end, midnight.addSecs(qint64(RowHours(row).EndMin) * 60));
    return end;
}

bool TDayLayout::IsOffCell(int col, int row) const
{
    if (col < 1 || col > LastCol() || row < FixedRows || row >= m_rowHours.size())
        return false;
    const TWorkHours& hours = m_rowHours.at(row);
    if (!hours.Works)
        return true;
    // Column 2k-1 is the first half of slot k, column 2k the second; in seconds of the day.
    const int k = (col + 1) / 2;
    // Example: begin 9:00, 30-minute slots, master working 9:30–18:00. Column 2 (k = 1, even)
    // starts at 9:15, which is before 9:30, so it is off; column 3 (k = 2, odd) starts at 9:30 and
    // is on.
    const qint64 half = qint64(m_day.SlotMin) * 30;
    const qint64 from =
        qint64(m_day.BeginMin + (k - 1) * m_day.SlotMin) * 60 + (col % 2 ? 0 : half);
    return from < qint64(hours.BeginMin) * 60 || from + half > qint64(hours.EndMin) * 60;
}

void TDayLayout::MergeCells(int col, int row, int& left, int& top, int& right, int& bottom) const
{
    const int cols = ColCount();
    // Column 0 of both header rows becomes one cell for the date; its left and right bounds stay
    // as preset.
    if (col == 0 && (row == 0 || row == 1)) {
        top = 0;
        bottom = 1;
        return;
    }
    if (row == 0 && col >= 1 && col < m_headerLeft.size()) {
        left = m_headerLeft.at(col);
        right = m_headerRight.at(col);
        return;
    }
    if (col >= 1 && row >= FixedRows) {
        const int id = DTIDAt(col, row);
        if (id == 0)
            return;
        // A work's block grows in both directions while neighbouring cells carry the same key,
        // never into column 0; adjacent works with different keys stay separate blocks.
        while (right + 1 < cols && DTIDAt(right + 1, row) == id)
            ++right;
        while (left - 1 >= 1 && DTIDAt(left - 1, row) == id)
            --left;
    }
}

std::pair<int, int> TDayLayout::LabelBlock(int col) const
{
    // Presets the bounds to the single cell, as MergeCells expects, then lets its header-row rule
    // widen them; columns outside the header arrays come back as {col, col}.
    int left = col;
    int top = 0;
    int right = col;
    int bottom = 0;
    MergeCells(col, 0, left, top, right, bottom);
    return {left, right};
}

int TDayLayout::FirstColAtOrAfter(const QDateTime& moment) const
{
    // Column 0 holds the zero, so only a moment at or before it returns 0. A boundary moment
    // shared by two columns returns the left one (2k).
    for (int c = 0; c < ColTime.size(); ++c) {
        if (ColTime.at(c) >= moment)
            return c;
    }
    return -1;
}

} // namespace vistemar
