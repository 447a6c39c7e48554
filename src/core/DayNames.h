#pragma once

#include "DayLayout.h"

#include <QDateTime>
#include <QHash>
#include <QString>

namespace vistemar {

// What a screen reader says of a work's cell: its times, client and text.
struct TNamedWork
{
    QDateTime BeginDT;
    QDateTime EndDT;
    QString ClntNm;
    QString Txt;
};

// The spoken names of the schedule's cells for one day: "Иванова Анна, 13:00, свободно" for
// a free cell, "Иванова Анна, 09:00–11:00, Орлова Екатерина, Стрижка и укладка" for every
// cell of a work's block. Filled with the works of the day as they are read (no query of
// its own); the layout gives which work a cell holds and the master's hours.
class TDayNames
{
public:
    void Clear() { m_works.clear(); }
    void AddWork(int dtid, const TNamedWork& work) { m_works.insert(dtid, work); }

    // The column's time, "hh:mm"; empty outside the day's columns.
    static QString ColumnName(const TDayLayout& day, int col);
    // The cell of a master's row; `master` is the row's master as shown.
    QString CellName(const TDayLayout& day, int col, int row, const QString& master) const;

private:
    QHash<int, TNamedWork> m_works; // by DTID
};

} // namespace vistemar
