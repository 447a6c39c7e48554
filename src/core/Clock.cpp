/*
 * Serves the program's current moment from one lazily built, mutex-guarded state. A held valid
 * moment wins; otherwise the wall clock is read and cut to whole seconds.
 */
#include "Clock.h"

#include "DateTime.h"

#include <QMutex>
#include <QMutexLocker>

namespace vistemar::Clock {

namespace {

struct State
{
    QMutex mutex;
    bool initialised = false;
    QDateTime fixed;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

QDateTime Now()
{
    State& s = state();
    {
        QMutexLocker lock(&s.mutex);
        if (!s.initialised) {
            // Marked before parsing, so the environment is read at most once; text that does not
            // parse leaves `fixed` invalid, and the wall clock is used from then on.
            s.initialised = true;
            const QByteArray env = qgetenv("VISTEMAR_NOW");
            if (!env.isEmpty())
                s.fixed = DateTimeFromDbText(QString::fromUtf8(env));
        }
        if (s.fixed.isValid())
            return s.fixed;
    }
    const QDateTime local = QDateTime::currentDateTime();
    return MakeDateTime(local.date(), local.time());
}

QDate Today()
{
    return Now().date();
}

void SetFixedNow(const QDateTime& moment)
{
    State& s = state();
    QMutexLocker lock(&s.mutex);
    // Setting the flag here keeps a later first Now() from replacing the in-process value with
    // VISTEMAR_NOW.
    s.initialised = true;
    s.fixed = NormalizeDateTime(moment);
}

void ClearFixedNow()
{
    SetFixedNow(QDateTime());
}

} // namespace vistemar::Clock
