/*
 * Reads, checks and writes the salon's working day, parses and formats clock times and durations,
 * and resolves a master's hours for a date. LoadWorkDay reads section "Day" through parseClock and
 * keeps the result only when WorkDayError finds nothing, else it uses the default day. SaveWorkDay
 * writes the same keys with FormatClock, so a valid saved day reads back the same. StoredWeekday
 * drops a weekday equal to the salon's day, and ResolveHours turns that missing entry back into
 * the salon's day.
 */
#include "WorkDay.h"

#include "IniStore.h"

namespace vistemar {

namespace {

const QString kSection = QStringLiteral("Day");
const QString kBegin = QStringLiteral("Begin");
const QString kEnd = QStringLiteral("End");
const QString kSlot = QStringLiteral("Slot");

constexpr int kDayMinutes = 24 * 60;

// Hours and minutes of `text`: spaces, 1 to `maxHourDigits` digits, then ':' and exactly two
// digits (which may be left out when `minutesOptional`), then spaces; -1 in `hours` for
// anything else. ASCII digits only.
void parseHoursMinutes(const QString& text, int maxHourDigits, bool minutesOptional, int& hours,
                       int& minutes)
{
    hours = -1;
    minutes = 0;
    const QStringView t = QStringView(text).trimmed();
    // Counts the consecutive ASCII digits from `from`: for "12:30", digits(0) is 2.
    const auto digits = [t](qsizetype from) {
        qsizetype i = from;
        while (i < t.size() && t.at(i) >= QLatin1Char('0') && t.at(i) <= QLatin1Char('9'))
            ++i;
        return i - from;
    };
    const qsizetype h = digits(0);
    if (h < 1 || h > maxHourDigits)
        return;
    // The whole text is hours: "2" gives 2 hours for a duration, while a clock rejects it.
    if (h == t.size()) {
        if (minutesOptional)
            hours = t.toInt();
        return;
    }
    // ':' must follow the hours, then exactly two digits and the end: "9:05" passes, "9:5" and
    // "9:055" fail.
    if (t.at(h) != QLatin1Char(':') || digits(h + 1) != 2 || h + 3 != t.size())
        return;
    hours = t.left(h).toInt();
    minutes = t.mid(h + 1).toInt();
}

// "hh:mm" or "h:mm" as minutes after midnight (24:00 allowed); -1 otherwise.
int parseClock(const QString& text)
{
    int h = 0;
    int min = 0;
    parseHoursMinutes(text, 2, false, h, min);
    // 24:00 (1440) passes; 24:01, 25:00 and "9:75" give -1.
    if (h < 0 || min > 59 || h * 60 + min > kDayMinutes)
        return -1;
    return h * 60 + min;
}

} // namespace

QString WorkDayError(const TWorkDay& day)
{
    // The slot is checked first because the modulo below divides by it; a slot of 0 from the file
    // never reaches that division.
    if (day.SlotMin != 15 && day.SlotMin != 30 && day.SlotMin != 60)
        return QStringLiteral("Шаг сетки может быть 15, 30 или 60 минут.");
    // A day ending at 24:00 is rejected here even though parseClock accepts it.
    if (day.EndMin >= kDayMinutes)
        return QStringLiteral("Рабочий день должен заканчиваться до полуночи.");
    if (day.BeginMin < 0 || day.EndMin <= day.BeginMin)
        return QStringLiteral("Конец дня должен быть позже начала дня.");
    // Slot 30 with a begin of 9:15 (555 minutes): 555 % 30 is 15, so the message names 30.
    if (day.BeginMin % day.SlotMin != 0 || day.EndMin % day.SlotMin != 0)
        return QStringLiteral("Начало и конец дня должны совпадать с границей шага сетки "
                              "(время, кратное %1 минутам).")
            .arg(day.SlotMin);
    return {};
}

TWorkDay LoadWorkDay(const TIniStore& cfgIni)
{
    const TWorkDay defaults;
    TWorkDay day;
    day.BeginMin = parseClock(cfgIni.ReadString(kSection, kBegin, FormatClock(defaults.BeginMin)));
    day.EndMin = parseClock(cfgIni.ReadString(kSection, kEnd, FormatClock(defaults.EndMin)));
    day.SlotMin = cfgIni.ReadInteger(kSection, kSlot, defaults.SlotMin);
    // An unreadable begin gives -1 and an unreadable end fails the order check, so one bad key
    // replaces the whole day with the default.
    return WorkDayError(day).isEmpty() ? day : defaults;
}

void SaveWorkDay(const TWorkDay& day, TIniStore& cfgIni)
{
    cfgIni.WriteString(kSection, kBegin, FormatClock(day.BeginMin));
    cfgIni.WriteString(kSection, kEnd, FormatClock(day.EndMin));
    cfgIni.WriteInteger(kSection, kSlot, day.SlotMin);
}

QString FormatMinutes(int minutes)
{
    // Hours are not padded and may pass 23: 90 gives "1:30", 1500 gives "25:00".
    return QStringLiteral("%1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString FormatClock(int minutes)
{
    // 545 gives "09:05", 1440 gives "24:00".
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

int ParseDuration(const QString& text)
{
    int h = 0;
    int min = 0;
    // Up to three hour digits, so "999:59" is the largest duration; "2" means 2:00.
    parseHoursMinutes(text, 3, true, h, min);
    if (h < 0 || min > 59)
        return -1;
    return h * 60 + min;
}

int StepDuration(int minutes, int slot, int steps)
{
    // A zero or negative slot, or no steps, leaves the value as it is.
    if (slot <= 0 || steps == 0)
        return minutes;
    const int below = minutes / slot * slot;
    // Slot 15 with 50 minutes: one step up gives 45 + 15 = 60; one step down gives 60 - 15 = 45,
    // while 45 minutes one step down gives 30.
    if (steps > 0)
        return below + steps * slot;
    // Down: a value between two multiples first goes to the one below it.
    return (below == minutes ? below : below + slot) + steps * slot;
}

TWorkHours ResolveHours(const std::optional<TWorkHours>& exception,
                        const std::optional<TWorkHours>& weekday, const TWorkDay& day)
{
    // An exception wins even when it is a day off.
    if (exception)
        return *exception;
    if (weekday)
        return *weekday;
    // Without an exception or weekday hours, the master works the salon's whole day.
    return {true, day.BeginMin, day.EndMin};
}

QString WorkHoursError(const TWorkHours& hours, const QString& what)
{
    // A day off needs no times, so its BeginMin and EndMin are ignored.
    if (!hours.Works)
        return {};
    // Unlike WorkDayError, an end of 24:00 passes and no slot boundary is needed: 10:00 to 24:00
    // is accepted.
    if (hours.BeginMin < 0 || hours.EndMin > kDayMinutes || hours.EndMin <= hours.BeginMin)
        return QStringLiteral("%1: время «до» должно быть позже времени «с».").arg(what);
    return {};
}

std::optional<TWorkHours> StoredWeekday(const TWorkHours& hours, const TWorkDay& day)
{
    // Only working hours equal to the salon's day are dropped; a day off is always stored.
    if (hours.Works && hours.BeginMin == day.BeginMin && hours.EndMin == day.EndMin)
        return std::nullopt;
    return hours;
}

} // namespace vistemar
