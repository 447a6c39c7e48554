#include "DayLayout.h"

#include "DateTime.h"

namespace vistemar {

void TDayLayout::SetMasters(const QVector<int>& masterIds)
{
    RowMstrID.fill(0, FixedRows + int(masterIds.size()));
    for (int i = 0; i < masterIds.size(); ++i)
        RowMstrID[FixedRows + i] = masterIds.at(i);
    ColTime.resize(ColCount());
}

void TDayLayout::SetDate(QDate date)
{
    ColTime.resize(ColCount());
    ColTime[0] = ZeroDateTime();
    QDateTime t = MakeDateTime(date, QTime(StartHour, 0));
    ColTime[1] = t;
    for (int c = 2; c <= LastCol() - 2; c += 2) {
        t = t.addSecs(SlotMinutes * 60);
        ColTime[c] = t;
        ColTime[c + 1] = t;
    }
    ColTime[LastCol()] = t.addSecs(SlotMinutes * 60);

    CellDTID.resize(ColCount());
    for (QVector<int>& column : CellDTID)
        column.fill(0, RowCount());
}

QString TDayLayout::TimeLabel(int col) const
{
    if (col < 1 || col >= ColTime.size())
        return {};
    if (col != 1 && col != LastCol() && col % 2 == 1)
        return {};
    return ColTime.at(col).toString(QStringLiteral("hh:mm"));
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
    for (int c = 2; c <= last - 1; ++c) {
        if (b < t(c) && t(c) < e)
            mark(c, row, id);
        else if (t(c) == e && t(c + 1) == e)
            mark(c, row, id);
        else if (t(c) == b && t(c - 1) == b)
            markWithText(c);
    }
}

void TDayLayout::MergeCells(int col, int row, int& left, int& top, int& right, int& bottom) const
{
    const int cols = ColCount();
    if (col == 0 && (row == 0 || row == 1)) {
        top = 0;
        bottom = 1;
        return;
    }
    if (row == 0 && col >= 2 && col <= cols - 2) {
        if (col % 2 == 0)
            right = col + 1;
        else
            left = col - 1;
        return;
    }
    if (col >= 1 && row >= FixedRows) {
        const int id = DTIDAt(col, row);
        if (id == 0)
            return;
        while (right + 1 < cols && DTIDAt(right + 1, row) == id)
            ++right;
        while (left - 1 >= 1 && DTIDAt(left - 1, row) == id)
            --left;
    }
}

int TDayLayout::FirstColAtOrAfter(const QDateTime& moment) const
{
    for (int c = 0; c < ColTime.size(); ++c) {
        if (ColTime.at(c) >= moment)
            return c;
    }
    return -1;
}

} // namespace vistemar
