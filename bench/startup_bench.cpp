// Start-up benchmark: time from process start to "main window shown" on standard error,
// and the resident memory once the program has been idle for a while, for two programs
// run alternately on the same machine.
//
// usage: startup_bench RUNS IDLE_MS PROGRAM_A PROGRAM_B

#include "StartupRun.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

using vistemar::bench::Median;
using vistemar::bench::RunToWindow;
using vistemar::bench::TStartupSample;

namespace {

TStartupSample runOnce(const QString& program, int idleMs)
{
    return RunToWindow(program, QProcessEnvironment::systemEnvironment(), idleMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: startup_bench RUNS IDLE_MS PROGRAM MINIMAL_PROGRAM\n");
        return 2;
    }
    const int runs = args.at(1).toInt();
    const int idleMs = args.at(2).toInt();
    std::vector<double> timeA, timeB, rssA, rssB;
    runOnce(args.at(3), 0); // warm the file cache for both
    runOnce(args.at(4), 0);
    for (int i = 0; i < runs; ++i) {
        const TStartupSample a = runOnce(args.at(3), idleMs);
        const TStartupSample b = runOnce(args.at(4), idleMs);
        if (a.ms < 0 || b.ms < 0)
            return 1;
        timeA.push_back(a.ms);
        timeB.push_back(b.ms);
        rssA.push_back(a.rssMiB);
        rssB.push_back(b.rssMiB);
    }
    const double ta = Median(timeA), tb = Median(timeB), ra = Median(rssA), rb = Median(rssB);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("%-28s start to window %8.1f ms   resident idle %7.1f MiB\n", "vistemar:", ta, ra);
    std::printf("%-28s start to window %8.1f ms   resident idle %7.1f MiB\n",
                "minimal Qt window:", tb, rb);
    std::printf("ratio start-up time: %.2f (target <= 1.3)\n", ta / tb);
    std::printf("ratio resident memory: %.2f (target <= 1.3)\n", ra / rb);
    return 0;
}
