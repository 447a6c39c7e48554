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

namespace {

// The storage form "yyyy-MM-dd HH:mm:ss" read by position: this is the form every stored
// value has, and Qt's format parser (which goes through the local time zone) costs about a
// hundred times more, which shows when a dataset of thousands of rows is read.
QDateTime fromStorageForm(QStringView t)
{
    if (t.size() != 19 || t[4] != u'-' || t[7] != u'-' || t[10] != u' ' || t[13] != u':' ||
        t[16] != u':')
        return {};
    int parts[6];
    const int starts[6] = {0, 5, 8, 11, 14, 17};
    const int lengths[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        int v = 0;
        for (int k = 0; k < lengths[i]; ++k) {
            const QChar c = t[starts[i] + k];
            if (c < u'0' || c > u'9')
                return {};
            v = v * 10 + (c.unicode() - u'0');
        }
        parts[i] = v;
    }
    const QDate date(parts[0], parts[1], parts[2]);
    const QTime time(parts[3], parts[4], parts[5]);
    if (!date.isValid() || !time.isValid())
        return {};
    return MakeDateTime(date, time);
}

} // namespace

QDateTime DateTimeFromDbText(const QString& text)
{
    if (QDateTime fast = fromStorageForm(text); fast.isValid())
        return fast;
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
