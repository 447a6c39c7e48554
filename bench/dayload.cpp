// Building one day of the schedule (LoadDay: the masters' hours of the day and the day's works
// read in one query each, the works distributed by master, the cells marked, the texts put into
// the grid) for 100 masters with 8 works each on a day of 15-minute slots from 08:00 to 22:00
// against one plain query that reads the same works. Every master has a week of
// hours (a day off, a short day) and dated exceptions, a third of them on the measured day; the
// database also holds the works of 60 other days. Prints the median times and their ratio;
// exits with 1 when the ratio exceeds the target of 3.
//   bench_dayload [RUNS] [--pg-host H --pg-port P --pg-user U]
// On a SQLite file in a temporary folder, or with --pg-host in a database of its own on
// that server (the password from PGPASSWORD). Run by bench/dayload.sh.

#include "DayBench.h"
#include "core/IniStore.h"
#include "data/MstrHours.h"
#include "data/ScheduleDay.h"

#include <QApplication>
#include <QSqlQuery>
#include <cstdio>

using namespace vistemar;

namespace {

constexpr int ExceptionsPerMaster = 20;
constexpr double Target = 3.0;
const TWorkDay WorkDayOfBench{8 * 60, 22 * 60, 15};

// A master's week: one day off (by master), a short Saturday, the rest the salon's day.
TMstrSchedule hoursOf(int master, QDate day, int otherDays)
{
    TMstrSchedule s;
    s.Week[master % 7] = TWorkHours{false, 0, 0};
    if (master % 7 != 5)
        s.Week[5] = TWorkHours{true, 10 * 60, 16 * 60};
    for (int e = 0; e < ExceptionsPerMaster; ++e) {
        const QDate date = day.addDays(e * 3 - otherDays / 2 + master % 3);
        s.Exceptions << TMstrException{date, e % 2 ? TWorkHours{true, 12 * 60, 20 * 60}
                                                   : TWorkHours{false, 0, 0}};
    }
    return s;
}

// Every master's hours, and the salon's day of quarter-hour slots in the shared settings.
void addHours(TConnection& db, QDate day, int otherDays)
{
    TTransaction transaction(db);
    QSqlQuery ids = db.Execute(QStringLiteral("SELECT MstrID FROM tbMstr ORDER BY MstrID;"));
    QList<int> masters;
    while (ids.next())
        masters << ids.value(0).toInt();
    for (int m = 0; m < masters.size(); ++m)
        SaveMstrSchedule(db, masters[m], day.addDays(-otherDays), hoursOf(m, day, otherDays));
    TIniStore cfg;
    QSqlQuery text = db.Execute(QStringLiteral("SELECT Cfg FROM tbCfg;"));
    cfg.SetText(text.next() ? text.value(0).toString() : QString());
    SaveWorkDay(WorkDayOfBench, cfg);
    TParams p;
    p.Set(QStringLiteral("c"), cfg.Text());
    db.Execute(QStringLiteral("UPDATE tbCfg SET Cfg = :c;"), p);
    transaction.Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench::TDayBench bench(app, 30, [](TConnection& db) {
        addHours(db, bench::TDayBench::Day(), bench::TDayBench::OtherDays);
    });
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
        ReadDayHours(*dm.DB, day);
        ReadDayWorks(*dm.qrMstrDay, day, Day, [](int, int, const QString&) {});
    });
    int offRows = 0;
    for (int r = TDayLayout::FixedRows; r < main.Day.RowCount(); ++r)
        offRows += !main.Day.RowHours(r).Works;
    const double loadDay = bench::MedianMs(runs, [&] { main.LoadDay(true, Day); });

    std::printf("database:                      %s\n", qPrintable(bench.Db->Describe()));
    std::printf("rows of the day:               %d (%d masters x %d works)\n", rows, bench.Masters,
                bench.WorksPerMaster);
    std::printf("the day:                       %s-%s in %d-minute slots, %d columns, %d masters "
                "off\n",
                qPrintable(FormatClock(main.Day.WorkDay().BeginMin)),
                qPrintable(FormatClock(main.Day.WorkDay().EndMin)), main.Day.WorkDay().SlotMin,
                main.Day.ColCount(), offRows);
    std::printf("one plain query:               %8.3f ms\n", plain);
    std::printf("day query + layout:            %8.3f ms  ratio %.2f\n", layout, layout / plain);
    std::printf("LoadDay (with the grid texts): %8.3f ms  ratio %.2f (target <= %.1f)\n", loadDay,
                loadDay / plain, Target);
    return loadDay / plain <= Target ? 0 : 1;
}
