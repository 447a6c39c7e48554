#pragma once

#include "WorkDay.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>
#include <utility>

namespace vistemar {

// The text a work's block shows: the work's text, or the client's name when the text is
// blank (a block without words is not told apart from its neighbours).
inline QString WorkBlockText(const QString& txt, const QString& clntNm)
{
    return txt.trimmed().isEmpty() ? clntNm : txt;
}

// The busy message of a master whose time at `at` another work holds.
inline QString MasterBusyText(const QDateTime& at)
{
    return QStringLiteral("В ") + at.toString(QStringLiteral("hh:mm")) +
           QStringLiteral(" мастер занят.");
}

// One work as the day layout sees it. An invalid begin or end stands for a null column.
struct TDayWork
{
    int DTID = 0;
    QDateTime BeginDT;
    QDateTime EndDT;
    QString Txt;
};

// The schedule of one day as cells: one row per master (rows 0 and 1 are the header), two
// half-slot columns per slot of the working day (column 0 holds the names). It keeps the
// three day arrays and each master's working time, and decides which cells a work
// occupies, where its text goes, which cells merge into one block and which lie outside a
// master's time. No widgets and no database: the main window fills it and the grid asks
// it; the work editor reads it.
//
// Column times: column 1 = T0, columns 2k and 2k+1 = Tk (k = 1 .. N-1), column 2N = TN,
// where Tk = the day's begin + k slots on the schedule date. Date-times are compared
// exactly; the carrier of core/DateTime.h gives equal values for equal clock times.
//
// Time labels: every slot boundary is labelled over its pair of columns. With slots shorter
// than 30 minutes only full hours and the day's begin and end are, so the labels do not
// crowd: a label's block then also takes the unlabelled pairs nearer to it than to any other
// label.
class TDayLayout
{
public:
    static constexpr int FixedRows = 2;

    explicit TDayLayout(const TWorkDay& day = {}) { SetWorkDay(day); }

    // The working day of the columns (a valid day, see WorkDayError). Sizes ColTime; the
    // columns get their times and CellDTID its size at the next SetDate.
    void SetWorkDay(const TWorkDay& day);
    const TWorkDay& WorkDay() const { return m_day; }

    // Slots of the day: N. Columns of the grid: 2N + 1.
    int SlotCount() const { return m_day.SlotCount(); }
    int ColCount() const { return 2 * SlotCount() + 1; }
    int LastCol() const { return 2 * SlotCount(); }
    int RowCount() const { return int(RowMstrID.size()); }

    // Rows for the given masters (in display order): RowMstrID gets 0, 0 and the keys;
    // ColTime is sized to the columns. CellDTID keeps its size until SetDate.
    void SetMasters(const QVector<int>& masterIds);

    // Makes `date` the day of the columns: fills ColTime, clears CellDTID to the current row
    // and column counts, and lets every master work the whole day until SetRowHours.
    void SetDate(QDate date);
    QDate Date() const { return m_date; }

    // The text of the time label that header row 0 shows in the block beginning at `col`
    // ("hh:nn"), or empty for the other columns of a block and for unlabelled pairs.
    QString TimeLabel(int col) const;
    // How the label of the block of `col` sits in it: centred on its boundary, or at the
    // left (right) edge for the day's begin (end) when its block is wider than its column.
    Qt::Alignment TimeLabelAlignment(int col) const;

    // Marks the cells of `work` in row `row` by the day's rules; `setText` is called for the
    // cell that shows the work's text (at most one). A work with a null begin or end marks
    // nothing. A later work overwrites cells an earlier one marked.
    using TSetText = std::function<void(int col, const QString& text)>;
    void MarkWork(int row, const TDayWork& work, const TSetText& setText);

    // The work in a cell, 0 for a free cell or one outside the arrays.
    int DTIDAt(int col, int row) const
    {
        if (col < 0 || col >= CellDTID.size())
            return 0;
        const QVector<int>& column = CellDTID.at(col);
        return row >= 0 && row < column.size() ? column.at(row) : 0;
    }

    // The working time of the row's master on the schedule date.
    void SetRowHours(int row, const TWorkHours& hours);
    TWorkHours RowHours(int row) const;
    // Whether the row's master works all the time from `from` to `to`.
    bool IsWorking(int row, const QDateTime& from, const QDateTime& to) const;
    // The end of a new work that begins at `begin` in the row: an hour later (a slot when
    // slots are longer), but not after the day's end, nor after the master's end when he
    // works at the begin.
    QDateTime NewWorkEnd(int row, const QDateTime& begin) const;
    // Whether the cell (half a slot) lies, at least in part, outside the master's time.
    // False outside the master rows and columns.
    bool IsOffCell(int col, int row) const;

    // The merge rule: widens the bounds (preset to the cell) to the block the cell belongs
    // to: the date over both header rows, the time labels' blocks, and each work's run of
    // cells. Reads only the arrays, in time proportional to the run's length.
    void MergeCells(int col, int row, int& left, int& top, int& right, int& bottom) const;
    // The first and last column of the time label's block over `col` (header row 0).
    std::pair<int, int> LabelBlock(int col) const;

    // The first column whose time is at or after `moment`, or -1 when there is none.
    int FirstColAtOrAfter(const QDateTime& moment) const;

    // The day arrays.
    QVector<int> RowMstrID;         // by row: the master's key; 0 for the header rows
    QVector<QDateTime> ColTime;     // by column: the column's time; column 0 the zero
    QVector<QVector<int>> CellDTID; // by column, then row: the work's key, 0 when free

private:
    void mark(int col, int row, int id) { CellDTID[col][row] = id; }
    // Seconds after the schedule date's midnight.
    qint64 secondsOfDay(const QDateTime& moment) const;

    TWorkDay m_day;
    QDate m_date;
    QVector<TWorkHours> m_rowHours; // by row; the header rows' entries unused
    QVector<int> m_headerLeft;      // by column: the first and last column of its label block
    QVector<int> m_headerRight;
    QVector<int> m_headerUnit; // by column: the label unit of its block, -1 unlabelled
};

} // namespace vistemar
