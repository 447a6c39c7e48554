#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <algorithm>
#include <vector>

namespace vistemar {

class TConnection;

namespace bench {

// The day the schedule benchmarks measure: `masters` masters ("Мастер 000" ...) with
// `worksPerMaster` one-hour works each from 09:00 on `day`, and the same works on `otherDays`
// days around it, so the measured day is read out of a larger table.
void FillDay(TConnection& db, QDate day, int masters, int worksPerMaster, int otherDays);

// The median time of `runs` calls of `f`, in milliseconds.
template<typename F>
double MedianMs(int runs, F&& f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace bench
} // namespace vistemar
