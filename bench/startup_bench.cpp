// Start-up benchmark: time from process start to "main window shown" on standard error,
// and the resident memory once the program has been idle for a while, for two programs
// run alternately on the same machine.
//
// usage: startup_bench RUNS IDLE_MS PROGRAM_A PROGRAM_B

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

struct Sample
{
    double ms = -1;
    double rssMiB = -1;
};

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

Sample runOnce(const QString& program, int idleMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    Sample s;
    QByteArray err;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(5);
        err += p.readAllStandardError();
        if (err.contains("main window shown")) {
            s.ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        if (clock.elapsed() > 60000)
            break;
    }
    if (s.ms >= 0) {
        QThread::msleep(idleMs);
        s.rssMiB = residentMiB(p.processId());
    } else {
        std::fprintf(stderr, "%s did not show its window:\n%s\n", qPrintable(program),
                     err.constData());
    }
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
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
        const Sample a = runOnce(args.at(3), idleMs);
        const Sample b = runOnce(args.at(4), idleMs);
        if (a.ms < 0 || b.ms < 0)
            return 1;
        timeA.push_back(a.ms);
        timeB.push_back(b.ms);
        rssA.push_back(a.rssMiB);
        rssB.push_back(b.rssMiB);
    }
    const double ta = median(timeA), tb = median(timeB), ra = median(rssA), rb = median(rssB);
    std::printf("runs: %d (medians)\n", runs);
    std::printf("%-28s start to window %8.1f ms   resident idle %7.1f MiB\n", "vistemar:", ta, ra);
    std::printf("%-28s start to window %8.1f ms   resident idle %7.1f MiB\n",
                "minimal Qt window:", tb, rb);
    std::printf("ratio start-up time: %.2f (target < 1.5)\n", ta / tb);
    std::printf("ratio resident memory: %.2f (target < 1.5)\n", ra / rb);
    return 0;
}
