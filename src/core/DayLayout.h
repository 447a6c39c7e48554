#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>

namespace vistemar {

// The working day shown by the schedule: fixed values of the program, not settings.
inline constexpr int StartHour = 9;    // the first slot begins at 09:00
inline constexpr int WorkHours = 9;    // the shown day lasts 9 hours; also the longest work
inline constexpr int SlotMinutes = 60; // length of one slot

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
// half-slot columns per slot (column 0 holds the names). It keeps the three day arrays and
// decides which cells a work occupies, where its text goes and which cells merge into one
// block. No widgets and no database: the main window fills it and the grid asks it; the
// work editor reads it.
//
// Column times: column 1 = T0, columns 2k and 2k+1 = Tk (k = 1 .. N-1), column 2N = TN,
// where Tk = StartHour:00 + k * SlotMinutes on the schedule date. Date-times are compared
// exactly; the carrier of core/DateTime.h gives equal values for equal clock times.
class TDayLayout
{
public:
    // Slots of the day: N = WorkHours * 60 / SlotMinutes.
    static constexpr int SlotCount() { return WorkHours * 60 / SlotMinutes; }
    // Columns of the grid: 2N + 1.
    static constexpr int ColCount() { return 2 * SlotCount() + 1; }
    static constexpr int LastCol() { return 2 * SlotCount(); }
    static constexpr int FixedRows = 2;

    int RowCount() const { return int(RowMstrID.size()); }

    // Rows for the given masters (in display order): RowMstrID gets 0, 0 and the keys;
    // ColTime is sized to the columns. CellDTID keeps its size until SetDate.
    void SetMasters(const QVector<int>& masterIds);

    // Makes `date` the day of the columns: fills ColTime and clears CellDTID to the
    // current row and column counts.
    void SetDate(QDate date);

    // The text of the time label over a column of header row 0 ("hh:nn"), or empty for
    // the odd columns of a label pair (which show their pair's label).
    QString TimeLabel(int col) const;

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

    // The merge rule: widens the bounds (preset to the cell) to the block the cell belongs
    // to: the date over both header rows, time-label pairs, and each work's run of cells.
    // Reads only the arrays, in time proportional to the run's length.
    void MergeCells(int col, int row, int& left, int& top, int& right, int& bottom) const;

    // The first column whose time is at or after `moment`, or -1 when there is none.
    int FirstColAtOrAfter(const QDateTime& moment) const;

    // The day arrays.
    QVector<int> RowMstrID;         // by row: the master's key; 0 for the header rows
    QVector<QDateTime> ColTime;     // by column: the column's time; column 0 the zero
    QVector<QVector<int>> CellDTID; // by column, then row: the work's key, 0 when free

private:
    void mark(int col, int row, int id) { CellDTID[col][row] = id; }
};

} // namespace vistemar
