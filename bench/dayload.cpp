// Building one day of the schedule (LoadDay: the masters' hours of the day and the day's works
// read in one query each, the works distributed by master, the cells marked, the texts put into
// the grid) for 100 masters with 8 works each on a day of 15-minute slots from 08:00 to 22:00
// (113 columns), against one plain query that reads the same works. Every master has a week of
// hours (a day off, a short day) and dated exceptions, a third of them on the measured day; the
// database also holds the works of 60 other days. Prints the median times and their ratio;
// exits with 1 when the ratio exceeds the target of 3.
//   bench_dayload [RUNS] [--pg-host H --pg-port P --pg-user U]
// On a SQLite file in a temporary folder, or with --pg-host in a database of its own on
// that server (the password from PGPASSWORD). Run by bench/dayload.sh.

#include "BenchDb.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/IniStore.h"
#include "data/MstrHours.h"
#include "data/ScheduleDay.h"
#include "data/frm_DM.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vistemar;

namespace {

constexpr int Masters = 100;
constexpr int WorksPerMaster = 8;
constexpr int OtherDays = 60;
constexpr int ExceptionsPerMaster = 20;
constexpr double Target = 3.0;
const QDate Day(2024, 3, 11);
const TWorkDay WorkDayOfBench{8 * 60, 22 * 60, 15};

// A master's week: one day off (by master), a short Saturday, the rest the salon's day.
TMstrSchedule hoursOf(int master)
{
    TMstrSchedule s;
    s.Week[master % 7] = TWorkHours{false, 0, 0};
    if (master % 7 != 5)
        s.Week[5] = TWorkHours{true, 10 * 60, 16 * 60};
    for (int e = 0; e < ExceptionsPerMaster; ++e) {
        const QDate date = Day.addDays(e * 3 - OtherDays / 2 + master % 3);
        s.Exceptions << TMstrException{date, e % 2 ? TWorkHours{true, 12 * 60, 20 * 60}
                                                   : TWorkHours{false, 0, 0}};
    }
    return s;
}

void fill(TConnection& db)
{
    TTransaction transaction(db);
    // The works of the measured day, one statement each, ...
    for (int m = 0; m < Masters; ++m) {
        TParams p;
        p.Set(QStringLiteral("n"), QStringLiteral("Мастер %1").arg(m, 3, 10, QLatin1Char('0')));
        const QVariant id =
            db.ExecuteInsert(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (:n);"), p,
                             QStringLiteral("MstrID"));
        SaveMstrSchedule(db, id.toInt(), Day.addDays(-OtherDays), hoursOf(m));
        for (int w = 0; w < WorksPerMaster; ++w) {
            const QDateTime begin = MakeDateTime(Day, QTime(9 + w, w % 4 * 15));
            TParams q;
            q.Set(QStringLiteral("m"), id);
            q.Set(QStringLiteral("b"), begin);
            q.Set(QStringLiteral("e"), begin.addSecs(45 * 60));
            q.Set(QStringLiteral("t"), QStringLiteral("Работа %1").arg(w));
            db.Execute(QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, Txt) "
                                      "VALUES (:m, :b, :e, 'Клиент', :t);"),
                       q);
        }
    }
    // ... and the same works on the other days, copied by the database (a statement per
    // row would take minutes on a server).
    for (int d = -OtherDays / 2; d <= OtherDays / 2; ++d) {
        if (d == 0)
            continue;
        TParams p;
        p.Set(QStringLiteral("d"), d);
        p.Set(QStringLiteral("a"), MakeDateTime(Day));
        p.Set(QStringLiteral("b"), MakeDateTime(Day.addDays(1)));
        db.Execute(QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, Txt) "
                                  "SELECT Mstr, DateAdd(\"d\", :d, BeginDT), "
                                  "DateAdd(\"d\", :d, EndDT), ClntNm, Txt FROM tbDT "
                                  "WHERE BeginDT >= :a AND BeginDT < :b;"),
                   p);
    }
    // The salon's day of quarter-hour slots, in the shared settings.
    TIniStore cfg;
    QSqlQuery text = db.Execute(QStringLiteral("SELECT Cfg FROM tbCfg;"));
    cfg.SetText(text.next() ? text.value(0).toString() : QString());
    SaveWorkDay(WorkDayOfBench, cfg);
    TParams p;
    p.Set(QStringLiteral("c"), cfg.Text());
    db.Execute(QStringLiteral("UPDATE tbCfg SET Cfg = :c;"), p);
    transaction.Commit();
}

template<typename F>
double medianMs(int runs, F&& f)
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
        fill(c);
    }
    TDM dm(db.Files());
    dm.ConnectDB();
    dm.OpenSharedDataSets();
    TDMUi ui(dm);
    Clock::SetFixedNow(MakeDateTime(Day, QTime(8, 0)));
    TfrmMain main(dm, ui);

    int rows = 0;
    const double plain = medianMs(runs, [&] {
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
    const double layout = medianMs(runs, [&] {
        TDayLayout day = main.Day;
        day.SetDate(Day);
        ReadDayHours(*dm.DB, day);
        ReadDayWorks(*dm.qrMstrDay, day, Day, [](int, int, const QString&) {});
    });
    int offRows = 0;
    for (int r = TDayLayout::FixedRows; r < main.Day.RowCount(); ++r)
        offRows += !main.Day.RowHours(r).Works;
    const double loadDay = medianMs(runs, [&] { main.LoadDay(true, Day); });

    std::printf("database:                      %s\n", qPrintable(db.Describe()));
    std::printf("rows of the day:               %d (%d masters x %d works)\n", rows, Masters,
                WorksPerMaster);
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
