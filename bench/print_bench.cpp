// Printing one day to PDF for 100 masters with 8 works each: the day's grid and the masters'
// sheets, each read from the database (the schedule's day read) and written to a PDF file,
// against LoadDay of the same day. The database also holds the works of 60 other days.
// Prints the median times and their ratios; exits with 1 when a printout takes a second or
// more.
//   bench_print [RUNS] [--pg-host H --pg-port P --pg-user U]
// On a SQLite file in a temporary folder, or with --pg-host in a database of its own on
// that server (the password from PGPASSWORD). Run by bench/print.sh.

#include "BenchDay.h"
#include "BenchDb.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "data/frm_DM.h"
#include "print/DayPrint.h"
#include "print/PrintDay.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>
#include <cstdio>

using namespace vistemar;

namespace {

constexpr int Masters = 100;
constexpr int WorksPerMaster = 8;
constexpr int OtherDays = 60;
constexpr double TargetMs = 1000;
const QDate Day(2024, 3, 11);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("runs"), QStringLiteral("runs of each (10)"));
    bench::TBenchDb::AddOptions(parser);
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    const int runs = args.isEmpty() ? 10 : std::max(3, args.first().toInt());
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
    dm.LoadCfg(true);
    TDMUi ui(dm);
    Clock::SetFixedNow(MakeDateTime(Day, QTime(8, 0)));
    TfrmMain main(dm, ui);

    const double loadDay = bench::MedianMs(runs, [&] { main.LoadDay(true, Day); });
    int pages[2] = {0, 0};
    double ms[2] = {0, 0};
    for (const TPrintKind kind : {TPrintKind::Schedule, TPrintKind::Sheets}) {
        const int k = kind == TPrintKind::Schedule ? 0 : 1;
        const QString file = dir.filePath(QStringLiteral("day%1.pdf").arg(k));
        ms[k] = bench::MedianMs(
            runs, [&] { pages[k] = WriteDayPdf(file, ReadPrintDay(dm, main.Day, Day), kind); });
    }

    const auto line = [](const QString& what, double value, const QString& more) {
        std::printf("%-30s %8.1f ms%s\n", qPrintable(what), value, qPrintable(more));
    };
    std::printf("%-30s %s\n", "database:", qPrintable(db.Describe()));
    std::printf("%-30s %d masters x %d works\n", "day:", Masters, WorksPerMaster);
    line(QStringLiteral("LoadDay:"), loadDay, QString());
    const QString names[2] = {QStringLiteral("grid"), QStringLiteral("sheets")};
    for (int k = 0; k < 2; ++k)
        line(QStringLiteral("%1 to PDF, %2 pages:").arg(names[k]).arg(pages[k]), ms[k],
             QStringLiteral("  ratio %1 (target < %2 ms)")
                 .arg(ms[k] / loadDay, 0, 'f', 1)
                 .arg(TargetMs));
    return ms[0] < TargetMs && ms[1] < TargetMs ? 0 : 1;
}
