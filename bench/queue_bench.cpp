// The queue's sending run against SendNtfMail alone: COUNT due rows go to a local sink
// through the program's sending thread (with its hand-offs to the main thread, the claims
// and the state writes, a view of the queue open), and the same COUNT messages are sent
// with SendNtfMail in a plain loop, half before the run and half after it (the machine is
// shared: its load drifts, and both halves see the drift of the run's own time). Meanwhile
// a timer on the main thread measures the longest stall of its event loop. Run by
// bench/queue.sh.
//   bench_queue --host H --port P [--count N] [--pg-host H --pg-port P --pg-user U]
// The queue is a SQLite file in a temporary folder, or with --pg-host a database of its own
// on that server (the password from PGPASSWORD).
// Prints: "<run msgs/s> <SendNtfMail msgs/s> <longest stall ms> <longest stall ms idle>";
// the last figure is the same meter on the idle loop, which shows what the machine adds.

#include "BenchDb.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "data/Connection.h"
#include "data/frm_DM.h"
#include "mail/NtfMail.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

using namespace vistemar;

namespace {

const QString kBody = QStringLiteral("Здравствуйте, Анна!\n"
                                     "Напоминаем, что 15.03.2026 в 10:00 вас ждёт мастер "
                                     "Светлана.\nТелефон салона: +7 900 000-00-00.\n");
const QString kSubject = QStringLiteral("Напоминание о записи на 15.03.2026 10:00");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption host(QStringLiteral("host"), {}, QStringLiteral("H"));
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("P"));
    const QCommandLineOption count(QStringLiteral("count"), {}, QStringLiteral("N"),
                                   QStringLiteral("500"));
    parser.addOptions({host, port, count});
    bench::TBenchDb::AddOptions(parser);
    parser.process(app);
    const int n = parser.value(count).toInt();

    QTemporaryDir dir;
    bench::TBenchDb db(parser, dir.path());
    {
        TConnection c;
        db.Create(c);
        const QDateTime now = Clock::Now();
        TParams p;
        p.Set(QStringLiteral("b"), now.addDays(2));
        p.Set(QStringLiteral("e"), now.addDays(2).addSecs(3600));
        const QVariant work = c.ExecuteInsert(
            QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT) VALUES (1, :b, :e);"), p,
            QStringLiteral("DTID"));
        TTransaction t(c);
        for (int i = 0; i < n; ++i) {
            TParams r;
            r.Set(QStringLiteral("DT"), work);
            r.Set(QStringLiteral("d"), now.addSecs(-3600));
            r.Set(QStringLiteral("Recv"), QStringLiteral("anna%1@example.test").arg(i));
            r.Set(QStringLiteral("Sbj"), kSubject);
            r.Set(QStringLiteral("Msg"), kBody);
            c.Execute(QStringLiteral("INSERT INTO tbNtf (DT, Recv, Sbj, Msg, ADt, SDt, Sts) "
                                     "VALUES (:DT, :Recv, :Sbj, :Msg, :d, :d, 0);"),
                      r);
        }
        t.Commit();
    }

    TDM dm(db.Files());
    dm.ConnectDB();
    dm.OpenSharedDataSets();
    dm.SetNtfEnabled(true);
    TSmtpSettings smtp;
    smtp.FromEml = QStringLiteral("salon@example.test");
    smtp.FromNm = QStringLiteral("Салон «Вистемар»");
    smtp.SMTPSrv = parser.value(host);
    smtp.SMTPPrt = parser.value(port);
    dm.SetSmtpSettings(smtp);

    // SendNtfMail alone, the same messages: messages [from, to), their time in ns (-1: failed).
    const auto sendAlone = [&](int from, int to) -> qint64 {
        QElapsedTimer timer;
        timer.start();
        for (int i = from; i < to; ++i) {
            const int rc =
                SendNtfMail(smtp.FromEml, QStringLiteral("anna%1@example.test").arg(i), {}, {},
                            smtp.SMTPSrv, smtp.SMTPPrt, smtp.FromNm, kSubject, kBody);
            if (rc != nmrSent) {
                std::fprintf(stderr, "bench_queue: result %d at message %d\n", rc, i + 1);
                return -1;
            }
        }
        return timer.nsecsElapsed();
    };
    const qint64 aloneBeforeNs = sendAlone(0, n / 2);
    if (aloneBeforeNs < 0)
        return 1;

    // The queue run, started as the countdown starts it, with a stall meter on the loop.
    qint64 longestStallNs = 0;
    QElapsedTimer sinceTick;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(2);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        longestStallNs = std::max(longestStallNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    // The same meter on an idle loop for two seconds: what the machine itself adds.
    sinceTick.start();
    meter.start();
    QTimer::singleShot(2000, &app, &QCoreApplication::quit);
    app.exec();
    meter.stop();
    const qint64 idleStallNs = longestStallNs;
    longestStallNs = 0;

    QObject::connect(&dm, &TDM::SendThrFinished, &app, &QCoreApplication::quit);
    QElapsedTimer timer;
    timer.start();
    QTimer::singleShot(0, &dm, [&] {
        sinceTick.start();
        meter.start();
        dm.tmrSenfNtfTimer(); // the countdown is at zero: the run starts
    });
    app.exec();
    const double runRate = n / (double(timer.nsecsElapsed()) / 1e9);
    meter.stop();

    QSqlQuery q = dm.DB->Execute(QStringLiteral("SELECT Count(*) FROM tbNtf WHERE Sts = 2;"));
    if (!q.next() || q.value(0).toInt() != n) {
        std::fprintf(stderr, "bench_queue: the run did not send every row\n");
        return 1;
    }
    // The run's end starts the day's backup on a thread; the second half waits for it.
    while (dm.IsDailyBackupRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    const qint64 aloneAfterNs = sendAlone(n / 2, n);
    if (aloneAfterNs < 0)
        return 1;
    const double aloneRate = n / (double(aloneBeforeNs + aloneAfterNs) / 1e9);
    std::printf("%.1f %.1f %.1f %.1f\n", runRate, aloneRate, double(longestStallNs) / 1e6,
                double(idleStallNs) / 1e6);
    return 0;
}
