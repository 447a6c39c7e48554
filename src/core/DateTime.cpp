#include "DateTime.h"

#include <cmath>

namespace vistemar {

namespace {
const QDate kZeroDate(1899, 12, 30);
constexpr qint64 kSecsPerDay = 86400;
} // namespace

QDateTime MakeDateTime(QDate date, QTime time)
{
    const QTime whole(time.hour(), time.minute(), time.second());
    return QDateTime(date, whole, Qt::UTC);
}

QDateTime ZeroDateTime()
{
    return MakeDateTime(kZeroDate);
}

bool IsAfterZero(const QDateTime& value)
{
    return value.isValid() && value > ZeroDateTime();
}

QDateTime NormalizeDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    return MakeDateTime(value.date(), value.time());
}

QString DateTimeToDbText(const QDateTime& value)
{
    return NormalizeDateTime(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime DateTimeFromDbText(const QString& text)
{
    const QString t = text.trimmed();
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return MakeDateTime(d);
        return {};
    }
    return MakeDateTime(dt.date(), dt.time());
}

double DateTimeToDays(const QDateTime& value)
{
    const QDateTime v = NormalizeDateTime(value);
    if (!v.isValid())
        return 0.0;
    const qint64 days = kZeroDate.daysTo(v.date());
    const double frac = double(v.time().msecsSinceStartOfDay()) / double(kSecsPerDay * 1000);
    // The classic representation keeps the time fraction positive even before the zero
    // (-1.25 is 29 December 1899, 06:00), so the fraction is taken by magnitude.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

QDateTime DaysToDateTime(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return {};
    const double whole = std::trunc(days);
    const double frac = std::fabs(days - whole);
    qint64 secs = qint64(std::llround(frac * double(kSecsPerDay)));
    qint64 dayCount = qint64(whole);
    if (secs >= kSecsPerDay) {
        secs -= kSecsPerDay;
        dayCount += days >= 0 ? 1 : -1;
    }
    return MakeDateTime(kZeroDate.addDays(dayCount), QTime(0, 0).addSecs(int(secs)));
}

} // namespace vistemar
