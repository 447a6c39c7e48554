#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Date-times of the program are wall-clock values of the workstation (no time zone,
// no daylight-saving jumps): a QDateTime whose time spec is Qt::UTC is used purely as a
// carrier of "date + time of day", so that adding hours or days is plain arithmetic and
// the same clock time reached by different sums compares equal. Values are kept at whole
// seconds, the resolution of the database columns.
namespace vistemar {

// Combines a date and a time of day (milliseconds dropped).
QDateTime MakeDateTime(QDate date, QTime time = QTime(0, 0));

// The zero of the date-time scale: 30 December 1899, 00:00.
QDateTime ZeroDateTime();

// True when the value is a valid date-time strictly after the zero of the scale.
bool IsAfterZero(const QDateTime& value);

// Drops milliseconds and forces the wall-clock carrier spec.
QDateTime NormalizeDateTime(const QDateTime& value);

// Storage form "yyyy-MM-dd HH:mm:ss": fixed width, so text order is time order.
QString DateTimeToDbText(const QDateTime& value);
// Parses the storage form (also "yyyy-MM-dd" and "yyyy-MM-ddTHH:mm:ss"); invalid on failure.
QDateTime DateTimeFromDbText(const QString& text);

// Days since the zero of the scale with the time of day as fraction (the classic
// floating representation), and back. Used where a value crosses into that form.
double DateTimeToDays(const QDateTime& value);
QDateTime DaysToDateTime(double days);

} // namespace vistemar
