/*
 * Loads, checks and stores a master's schedule, which lives in two tables: tbMstrHrs holds one row
 * per weekday, and tbMstrExc one row per dated exception. LoadMstrSchedule reads both into a
 * TMstrSchedule, and MstrScheduleError validates one. SaveMstrSchedule validates first, then in
 * one TTransaction replaces the week rows and the exceptions from a given date on. hoursOf and
 * setHours convert between TWorkHours and the Wrk, BgnMin and EndMin columns.
 */
#include "MstrHours.h"

#include "Connection.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"

#include <QSqlQuery>

namespace vistemar {

namespace {

const QString kWeekTable = QStringLiteral("tbMstrHrs");
const QString kExcTable = QStringLiteral("tbMstrExc");

TWorkHours hoursOf(const QSqlQuery& q, int first)
{
    TWorkHours h;
    // Begin and end are read only for a working day; a day off keeps TWorkHours' own defaults.
    h.Works = q.value(first).toInt() != 0;
    if (h.Works) {
        h.BeginMin = q.value(first + 1).toInt();
        h.EndMin = q.value(first + 2).toInt();
    }
    return h;
}

// A stored date-time column: the storage text on SQLite, a date-time on the server.
QDate dateOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? DateTimeFromDbText(value.toString()).date()
                                                : value.toDateTime().date();
}

void setHours(TParams& p, const TWorkHours& h)
{
    p.Set(QStringLiteral("w"), h.Works ? 1 : 0);
    // A day off stores null begin and end minutes, which hoursOf never reads back.
    p.Set(QStringLiteral("b"), h.Works ? QVariant(h.BeginMin) : QVariant());
    p.Set(QStringLiteral("e"), h.Works ? QVariant(h.EndMin) : QVariant());
}

} // namespace

QString WeekdayName(int day)
{
    static const char* const names[] = {"Понедельник", "Вторник", "Среда",      "Четверг",
                                        "Пятница",     "Суббота", "Воскресенье"};
    return day >= 0 && day < 7 ? QString::fromUtf8(names[day]) : QString();
}

QString MstrScheduleError(const TMstrSchedule& schedule)
{
    // Days without their own hours are skipped, and the first failing day's message is returned.
    for (int d = 0; d < 7; ++d) {
        if (schedule.Week[d]) {
            const QString error = WorkHoursError(*schedule.Week[d], WeekdayName(d));
            if (!error.isEmpty())
                return error;
        }
    }
    QDate previous;
    for (const TMstrException& e : schedule.Exceptions) {
        const QString date = e.Date.toString(QStringLiteral("dd.MM.yyyy"));
        if (!e.Date.isValid())
            return QStringLiteral("У исключения не указана дата.");
        // Only the previous date is compared, so a repeated date is caught when the exceptions are
        // in date order.
        if (e.Date == previous)
            return QStringLiteral("На %1 исключение указано дважды.").arg(date);
        previous = e.Date;
        const QString error = WorkHoursError(e.Hours, date);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

TMstrSchedule LoadMstrSchedule(TConnection& db, int master, QDate from)
{
    TMstrSchedule s;
    TParams p;
    p.Set(QStringLiteral("m"), master);
    QSqlQuery week = db.Execute(QStringLiteral("SELECT WDay, Wrk, BgnMin, EndMin FROM tbMstrHrs "
                                               "WHERE Mstr = :m;"),
                                p);
    while (week.next()) {
        // Stored weekdays run 1 to 7, the array 0 to 6, so WDay 1 becomes Monday at 0. A value
        // outside 1..7 is ignored, and a weekday with no row stays empty.
        const int day = week.value(0).toInt() - 1;
        if (day >= 0 && day < 7)
            s.Week[day] = hoursOf(week, 1);
    }
    p.Set(QStringLiteral("d"), MakeDateTime(from));
    // ORDER BY ExcDt gives the list the date order that MstrScheduleError's duplicate check
    // depends on.
    QSqlQuery exc = db.Execute(QStringLiteral("SELECT ExcDt, Wrk, BgnMin, EndMin FROM tbMstrExc "
                                              "WHERE Mstr = :m AND ExcDt >= :d ORDER BY ExcDt;"),
                               p);
    while (exc.next())
        s.Exceptions << TMstrException{dateOf(exc.value(0)), hoursOf(exc, 1)};
    return s;
}

void SaveMstrSchedule(TConnection& db, int master, QDate from, const TMstrSchedule& schedule)
{
    const QString error = MstrScheduleError(schedule);
    if (!error.isEmpty())
        throw EDatabaseError(error);
    TTransaction t(db);
    TParams m;
    m.Set(QStringLiteral("m"), master);
    // The week is replaced whole: all rows go, and only days with hours are inserted back, so a
    // day set back to empty loses its row.
    db.Execute(QStringLiteral("DELETE FROM tbMstrHrs WHERE Mstr = :m;"), m);
    for (int d = 0; d < 7; ++d) {
        if (!schedule.Week[d])
            continue;
        TParams p = m;
        p.Set(QStringLiteral("d"), d + 1);
        setHours(p, *schedule.Week[d]);
        db.Execute(QStringLiteral("INSERT INTO tbMstrHrs (Mstr, WDay, Wrk, BgnMin, EndMin) "
                                  "VALUES (:m, :d, :w, :b, :e);"),
                   p);
    }
    TParams since = m;
    since.Set(QStringLiteral("d"), MakeDateTime(from));
    db.Execute(QStringLiteral("DELETE FROM tbMstrExc WHERE Mstr = :m AND ExcDt >= :d;"), since);
    for (const TMstrException& e : schedule.Exceptions) {
        TParams p = m;
        p.Set(QStringLiteral("d"), MakeDateTime(e.Date));
        setHours(p, e.Hours);
        db.Execute(QStringLiteral("INSERT INTO tbMstrExc (Mstr, ExcDt, Wrk, BgnMin, EndMin) "
                                  "VALUES (:m, :d, :w, :b, :e);"),
                   p);
    }
    db.NotifyChange(kWeekTable);
    db.NotifyChange(kExcTable);
    t.Commit();
}

void DeleteMstrSchedule(TConnection& db, int master)
{
    TParams m;
    m.Set(QStringLiteral("m"), master);
    TTransaction t(db);
    db.Execute(QStringLiteral("DELETE FROM tbMstrHrs WHERE Mstr = :m;"), m);
    db.Execute(QStringLiteral("DELETE FROM tbMstrExc WHERE Mstr = :m;"), m);
    db.NotifyChange(kWeekTable);
    db.NotifyChange(kExcTable);
    t.Commit();
}

} // namespace vistemar
