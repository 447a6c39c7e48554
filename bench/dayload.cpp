// Building one day of the schedule (LoadDay: the day's works read in one query and
// distributed by master, the cells marked, the texts put into the grid) for 100 masters with 8
// works each, against one plain query that reads the same rows. The database also holds the works
// of 60 other days. Prints the median times and their ratio; exits with 1 when the ratio exceeds
// the target of 3.
//   bench_dayload [RUNS] [--pg-host H --pg-port P --pg-user U]
// On a SQLite file in a temporary folder, or with --pg-host in a database of its own on
// that server (the password from PGPASSWORD). Run by bench/dayload.sh.

#include "DayBench.h"
#include "data/ScheduleDay.h"

#include <QApplication>
#include <QSqlQuery>
#include <cstdio>

using namespace vistemar;

namespace {

constexpr double Target = 3.0;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench::TDayBench bench(app, 30);
    const QDate Day = bench.Day();
    const int runs = bench.Runs;
    TDM& dm = *bench.Dm;
    TfrmMain& main = *bench.Main;

    int rows = 0;
    const double plain = bench::MedianMs(runs, [&] {
        TParams p;
        p.Set(QStringLiteral("a"), MakeDateTime(Day));
        p.Set(QStringLiteral("b"), MakeDateTime(Day.addDays(1)));
        QSqlQuery q =
            dm.DB->Execute(QStringLiteral("SELECT * FROM tbDT WHERE BeginDT >= :a AND BeginDT < :b "
                                          "ORDER BY Mstr, BeginDT;"),
                           p);
        rows = 0;
        while (q.next()) {
            for (int i = 0; i < 7; ++i)
                (void)q.value(i);
            ++rows;
        }
    });
    const double layout = bench::MedianMs(runs, [&] {
        TDayLayout day = main.Day;
        day.SetDate(Day);
        ReadDayWorks(*dm.qrMstrDay, day, Day, [](int, int, const QString&) {});
    });
    const double loadDay = bench::MedianMs(runs, [&] { main.LoadDay(true, Day); });

    std::printf("database:                      %s\n", qPrintable(bench.Db->Describe()));
    std::printf("rows of the day:               %d (%d masters x %d works)\n", rows, bench.Masters,
                bench.WorksPerMaster);
    std::printf("one plain query:               %8.3f ms\n", plain);
    std::printf("day query + layout:            %8.3f ms  ratio %.2f\n", layout, layout / plain);
    std::printf("LoadDay (with the grid texts): %8.3f ms  ratio %.2f (target <= %.1f)\n", loadDay,
                loadDay / plain, Target);
    return loadDay / plain <= Target ? 0 : 1;
}
