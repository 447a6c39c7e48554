// Sends the same notification COUNT times, one connection each, with SendNtfMail and
// prints the messages per second. Run by bench/smtp.sh against a local sink.
//   bench_smtp --host H --port P [--ca-file F] [--count N] [--warm-up N]

#include "mail/NtfMail.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace vistemar;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption host(QStringLiteral("host"), {}, QStringLiteral("H"));
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("P"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"), {}, QStringLiteral("F"));
    // Count defaults to 200 and warm-up to 5; a value that is not a number reads as 0 and skips
    // that loop.
    const QCommandLineOption count(QStringLiteral("count"), {}, QStringLiteral("N"),
                                   QStringLiteral("200"));
    const QCommandLineOption warmUp(QStringLiteral("warm-up"), {}, QStringLiteral("N"),
                                    QStringLiteral("5"));
    parser.addOptions({host, port, caFile, count, warmUp});
    parser.process(app);

    TNtfMailOptions options;
    options.CaFile = parser.value(caFile);
    const QString body = QStringLiteral("Здравствуйте, Анна!\n"
                                        "Напоминаем, что 15.03.2026 в 10:00 вас ждёт мастер "
                                        "Светлана.\n"
                                        "Телефон салона: +7 900 000-00-00.\n");
    // Every send uses the same sender, recipient, subject, body and options, so the runs differ
    // only in timing.
    auto sendOne = [&]() {
        return SendNtfMail(
            QStringLiteral("salon@example.test"), QStringLiteral("anna@example.test"), QString(),
            QString(), parser.value(host), parser.value(port), QStringLiteral("Салон «Вистемар»"),
            QStringLiteral("Напоминание о записи на 15.03.2026 10:00"), body, options);
    };

    // Warm-up sends happen before the timer starts, so their cost stays out of the rate. Any
    // result other than nmrSent ends the program with 1 before anything is measured.
    for (int i = 0; i < parser.value(warmUp).toInt(); ++i) {
        if (const int rc = sendOne(); rc != nmrSent) {
            std::fprintf(stderr, "bench_smtp: result %d during warm-up\n", rc);
            return 1;
        }
    }
    const int n = parser.value(count).toInt();
    QElapsedTimer timer;
    timer.start();
    // The loop stops at the first failure and reports its number counted from 1; a partial run
    // prints no rate.
    for (int i = 0; i < n; ++i) {
        if (const int rc = sendOne(); rc != nmrSent) {
            std::fprintf(stderr, "bench_smtp: result %d at message %d\n", rc, i + 1);
            return 1;
        }
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Messages per second over the timed loop only: for example, 200 messages in 4 s print 50.0.
    std::printf("%.1f\n", n / seconds);
    return 0;
}
