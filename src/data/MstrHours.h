#pragma once

#include "core/WorkDay.h"

#include <QDate>
#include <QList>

namespace vistemar {

class TConnection;

// A master's working hours as the window "График работы" edits them: the week (tbMstrHrs)
// and the dated exceptions (tbMstrExc), both keyed on the master's MstrID.
struct TMstrException
{
    QDate Date;
    TWorkHours Hours;
};

struct TMstrSchedule
{
    TWeekHours Week;                  // Monday (0) .. Sunday (6); empty: the salon's day
    QList<TMstrException> Exceptions; // by date, at most one per date
};

// The weekday's name as the window shows it ("Понедельник" .. "Воскресенье"); 0 is Monday.
QString WeekdayName(int day);

// Why the schedule cannot be stored (a message for the user naming the day or the date),
// or empty.
QString MstrScheduleError(const TMstrSchedule& schedule);

// The master's week and his exceptions dated `from` or later, by date.
TMstrSchedule LoadMstrSchedule(TConnection& db, int master, QDate from);

// Replaces the master's week and his exceptions dated `from` or later by `schedule` (whose
// exceptions all lie there), in one write transaction, and tells the other workstations.
// Earlier exceptions stay. Throws EDatabaseError; a refused schedule (MstrScheduleError)
// throws before anything is written.
void SaveMstrSchedule(TConnection& db, int master, QDate from, const TMstrSchedule& schedule);

// Deletes all of the master's hours and exceptions (the master himself is being deleted),
// within the caller's transaction when there is one.
void DeleteMstrSchedule(TConnection& db, int master);

} // namespace vistemar
