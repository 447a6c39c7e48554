#include "NtfQueue.h"

#include "DateTime.h"

#include <cstdlib>

namespace vistemar {

qint64 NtfIntervalSeconds()
{
    bool ok = false;
    const qint64 seconds = qEnvironmentVariable("VISTEMAR_NTF_INTERVAL").toLongLong(&ok);
    return ok && seconds > 0 ? seconds : kNtfIntervalSeconds;
}

QString NtfCountdownText(qint64 milliseconds)
{
    const qint64 seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QDateTime NtfDeadline(TNtfRunKind kind, const QDateTime& sdt, const QDateTime& workBegin)
{
    const QDateTime due = sdt.isValid() ? NormalizeDateTime(sdt) : ZeroDateTime();
    if (kind == TNtfRunKind::SingleRow)
        return due.addSecs(qint64(kBookingGraceMinutes) * 60);
    if (!IsAfterZero(workBegin))
        return ZeroDateTime();
    const QDateTime begin = NormalizeDateTime(workBegin);
    const qint64 minutes = std::llabs(due.secsTo(begin)) / 60;
    return begin.addSecs(-(minutes / 4) * 60);
}

} // namespace vistemar
