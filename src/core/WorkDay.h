#pragma once

#include <QString>
#include <array>
#include <optional>

namespace vistemar {

class TIniStore;

// The default working day: the values of a database without settings of its own.
inline constexpr int StartHour = 9;    // the first slot begins at 09:00
inline constexpr int WorkHours = 9;    // the shown day lasts 9 hours (to 18:00)
inline constexpr int SlotMinutes = 60; // length of one slot

// The salon's working day, shared by all workstations: section "Day" of the shared settings
// text (keys "Begin" and "End" as "hh:mm", "Slot" in minutes). Times are minutes after
// midnight. A valid day begins and ends on a slot boundary counted from midnight, before
// midnight, and holds at least one slot; the slot is 60, 30 or 15 minutes.
struct TWorkDay
{
    int BeginMin = StartHour * 60;
    int EndMin = (StartHour + WorkHours) * 60;
    int SlotMin = SlotMinutes;

    int SlotCount() const { return (EndMin - BeginMin) / SlotMin; }
    bool operator==(const TWorkDay&) const = default;
};

// Why the day cannot be used (a message for the user), or empty when it can.
QString WorkDayError(const TWorkDay& day);

// The day of the shared settings; the default day when the section is absent or its values
// do not make a valid day, so a damaged setting never stops the schedule.
TWorkDay LoadWorkDay(const TIniStore& cfgIni);
// Writes the day into the shared settings (the caller stores them).
void SaveWorkDay(const TWorkDay& day, TIniStore& cfgIni);

// "h:mm" of a number of minutes after midnight or of a duration ("9:00", "1:30", "0:15").
QString FormatMinutes(int minutes);
// "hh:mm" of a time of day (minutes after midnight; 1440 is "24:00").
QString FormatClock(int minutes);
// A duration typed as "h:mm" or "h" (whole hours); -1 when the text is none.
int ParseDuration(const QString& text);
// The duration `steps` slots away from `minutes`, on a multiple of `slot`: a value between
// two multiples moves to the next one in the direction of the steps first.
int StepDuration(int minutes, int slot, int steps);

// A master's working time on one day: a day off, or from BeginMin to EndMin (minutes after
// midnight, BeginMin < EndMin).
struct TWorkHours
{
    bool Works = true;
    int BeginMin = 0;
    int EndMin = 0;
    bool operator==(const TWorkHours&) const = default;
};

// A master's week, Monday (0) to Sunday (6); an empty day works the salon's whole day.
using TWeekHours = std::array<std::optional<TWorkHours>, 7>;

// The master's time on a day: the date's exception when there is one, else the weekday's
// hours, else the salon's whole day.
TWorkHours ResolveHours(const std::optional<TWorkHours>& exception,
                        const std::optional<TWorkHours>& weekday, const TWorkDay& day);

// Why the hours cannot be stored (a message naming `what`, e.g. "Понедельник"), or empty.
QString WorkHoursError(const TWorkHours& hours, const QString& what);

// The weekday's hours as stored: nothing when they are the salon's whole day, so that such
// a day follows later changes of the salon's day.
std::optional<TWorkHours> StoredWeekday(const TWorkHours& hours, const TWorkDay& day);

} // namespace vistemar
