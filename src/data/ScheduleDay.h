#pragma once

#include "core/DayLayout.h"

#include <QDate>
#include <functional>

namespace vistemar {

class TConnection;
class TDataSet;

// The schedule date: the value of qrMstrDay's parameter pDt, the one place that keeps it
// (the zero date when the parameter is null).
QDate ScheduleDate(const TDataSet& qrMstrDay);

// Reads the works of `date` into the day layout: for each master row, the works that
// qrMstrDay gives for that master (those that begin on that day, ordered by begin), marking
// their cells; the day is read in one query and its rows distributed by master. Makes
// `date` the schedule date (qrMstrDay's pDt) first; runs no query without a master row.
// `setText` receives the cell that shows a work's text; `onWork`, when given, every work
// of a master row read (also one the layout does not show for a null begin or end), by
// master, then begin. The layout's date must be set.
using TSetCellText = std::function<void(int col, int row, const QString& text)>;
struct TDayWorkRecord
{
    int Row = 0; // the master's row of the layout
    TDayWork Work;
    QString ClntNm;
    QString ClntTel;
};
using TOnDayWork = std::function<void(const TDayWorkRecord& record)>;
void ReadDayWorks(TDataSet& qrMstrDay, TDayLayout& layout, QDate date, const TSetCellText& setText,
                  const TOnDayWork& onWork = {});

// Gives each master row of the layout his working time on the layout's date: the date's
// exception (tbMstrExc), else his hours of the weekday (tbMstrHrs), else the layout's whole
// working day. One query for all masters.
void ReadDayHours(TConnection& db, TDayLayout& layout);

} // namespace vistemar
