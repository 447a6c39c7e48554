// Building one day of the schedule (LoadDay: the day's works read in one query and
// distributed by master, the cells marked, the texts put into the grid) for 100 masters with 8
// works each, against one plain query that reads the same rows. The database also holds the works
// of 60 other days. Prints the median times and their ratio; exits with 1 when the ratio exceeds
// the target of 3.
//   bench_dayload [RUNS] [--pg-host H --pg-port P --pg-user U]
// On a SQLite file in a temporary folder, or with --pg-host in a database of its own on
// that server (the password from PGPASSWORD). Run by bench/dayload.sh.

#include "BenchDay.h"
#include "BenchDb.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "data/ScheduleDay.h"
#include "data/frm_DM.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace vistemar;

namespace {

constexpr int Masters = 100;
constexpr int WorksPerMaster = 8;
constexpr int OtherDays = 60;
constexpr double Target = 3.0;
const QDate Day(2024, 3, 11);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("runs"), QStringLiteral("runs of each (30)"));
    bench::TBenchDb::AddOptions(parser);
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    const int runs = args.isEmpty() ? 30 : std::max(3, args.first().toInt());
    QTemporaryDir dir;
    bench::TBenchDb db(parser, dir.path());
    {
        TConnection c;
        db.Create(c);
        bench::FillDay(c, Day, Masters, WorksPerMaster, OtherDays);
    }
    TDM dm(db.Files());
    dm.ConnectDB();
    dm.OpenSharedDataSets();
    TDMUi ui(dm);
    Clock::SetFixedNow(MakeDateTime(Day, QTime(8, 0)));
    TfrmMain main(dm, ui);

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

    std::printf("database:                      %s\n", qPrintable(db.Describe()));
    std::printf("rows of the day:               %d (%d masters x %d works)\n", rows, Masters,
                WorksPerMaster);
    std::printf("one plain query:               %8.3f ms\n", plain);
    std::printf("day query + layout:            %8.3f ms  ratio %.2f\n", layout, layout / plain);
    std::printf("LoadDay (with the grid texts): %8.3f ms  ratio %.2f (target <= %.1f)\n", loadDay,
                loadDay / plain, Target);
    return loadDay / plain <= Target ? 0 : 1;
}
