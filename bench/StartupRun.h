#pragma once

// One start of a program until it says "main window shown" on standard error (the log
// category vistemar.startup), and its resident memory once it has been idle for a while;
// shared by the start-up benchmarks.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace vistemar::bench {

struct TStartupSample
{
    double ms = -1;     // start to window; -1 when the window never came
    double rssMiB = -1; // resident memory after the idle time
};

inline double ResidentMiB(qint64 pid)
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

// Starts `program` with `arguments` in `env`, waits for its window (the line `shown` on
// standard error), then `idleMs`, reads its memory and ends it.
inline TStartupSample RunToWindow(const QString& program, const QProcessEnvironment& env,
                                  int idleMs, const QStringList& arguments = {},
                                  const char* shown = "main window shown")
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(program, arguments);
    TStartupSample s;
    QByteArray err;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(5);
        err += p.readAllStandardError();
        if (err.contains(shown)) {
            s.ms = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        if (clock.elapsed() > 60000)
            break;
    }
    if (s.ms >= 0) {
        QThread::msleep(idleMs);
        s.rssMiB = ResidentMiB(p.processId());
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

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace vistemar::bench
