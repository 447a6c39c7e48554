// Printing one day to PDF for 100 masters with 8 works each: the day's grid and the masters'
// sheets, each read from the database (the schedule's day read) and written to a PDF file,
// against LoadDay of the same day. The database also holds the works of 60 other days.
// Prints the median times and their ratios; exits with 1 when a printout takes a second or
// more.
//   bench_print [RUNS] [--pg-host H --pg-port P --pg-user U]
// On a SQLite file in a temporary folder, or with --pg-host in a database of its own on
// that server (the password from PGPASSWORD). Run by bench/print.sh.

#include "DayBench.h"
#include "print/DayPrint.h"
#include "print/PrintDay.h"

#include <QApplication>
#include <cstdio>

using namespace vistemar;

namespace {

constexpr double TargetMs = 1000;

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    bench::TDayBench bench(app, 10);
    const QDate Day = bench.Day();
    const int runs = bench.Runs;
    TDM& dm = *bench.Dm;
    TfrmMain& main = *bench.Main;

    const double loadDay = bench::MedianMs(runs, [&] { main.LoadDay(true, Day); });
    int pages[2] = {0, 0};
    double ms[2] = {0, 0};
    for (const TPrintKind kind : {TPrintKind::Schedule, TPrintKind::Sheets}) {
        const int k = kind == TPrintKind::Schedule ? 0 : 1;
        const QString file = bench.Dir.filePath(QStringLiteral("day%1.pdf").arg(k));
        ms[k] = bench::MedianMs(
            runs, [&] { pages[k] = WriteDayPdf(file, ReadPrintDay(dm, main.Day, Day), kind); });
    }

    const auto line = [](const QString& what, double value, const QString& more) {
        std::printf("%-30s %8.1f ms%s\n", qPrintable(what), value, qPrintable(more));
    };
    std::printf("%-30s %s\n", "database:", qPrintable(bench.Db->Describe()));
    std::printf("%-30s %d masters x %d works\n", "day:", bench.Masters, bench.WorksPerMaster);
    line(QStringLiteral("LoadDay:"), loadDay, QString());
    const QString names[2] = {QStringLiteral("grid"), QStringLiteral("sheets")};
    for (int k = 0; k < 2; ++k)
        line(QStringLiteral("%1 to PDF, %2 pages:").arg(names[k]).arg(pages[k]), ms[k],
             QStringLiteral("  ratio %1 (target < %2 ms)")
                 .arg(ms[k] / loadDay, 0, 'f', 1)
                 .arg(TargetMs));
    return ms[0] < TargetMs && ms[1] < TargetMs ? 0 : 1;
}
