// Years of history: the program over a demo database and over the same database with a long
// history added (works and two messages each, made by the database itself), side by side in
// one run: start-up time and idle memory of both against a minimal Qt window (starts taken
// in turn), then within one process on each database the day change, the notifications
// tab's first screen and the queue run's selection of due rows; and what the history added
// to the database: its rows and its indexes. Every target is a line; exits with 1 when one
// is missed. On a server, the floor of its start-up is measured in the same turns: a bare
// program that loads libpq, connects as the program does and runs one query
// (bench_pg_floor, beside this program), from exec to the query's answer.
//   bench_years [--works N] [--runs R] [--pg-host H --pg-port P --pg-user U]
//               PROGRAM MINIMAL_PROGRAM
// Two messages are made per work. Run by bench/years.sh.

#include "BenchDay.h"
#include "BenchDb.h"
#include "BenchHistory.h"
#include "StartupRun.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "data/NtfRun.h"
#include "data/Schema.h"
#include "data/frm_DM.h"
#include "ui/NtfView.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

using namespace vistemar;

namespace {

// The figures measured within one process on one database.
struct TInside
{
    double dayMedianMs = 0;
    double dayMaxMs = 0;
    double ntfScreenMs = 0;
    double dueMs = 0;
    int dueRows = 0;
};

TInside measureInside(bench::TBenchDb& db, int runs)
{
    TDM dm(db.Files());
    dm.ConnectDB();
    dm.OpenSharedDataSets();
    dm.LoadCfg(true);
    TDMUi ui(dm);
    TfrmMain main(dm, ui);
    main.resize(1000, 700);
    main.show();
    QApplication::processEvents();

    TInside r;
    // Days spread over the history, each read once (nothing of it cached by the program).
    std::vector<double> days;
    for (int i = 1; i <= 3 * runs; ++i) {
        const QDate day = Clock::Today().addDays(-i * 97);
        QElapsedTimer t;
        t.start();
        main.LoadDay(true, day);
        days.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    r.dayMedianMs = bench::Median(days);
    r.dayMaxMs = *std::max_element(days.cbegin(), days.cend());

    // The notifications tab from a closed queue: its first page read and the page painted
    // (the first time also the view made: it is made when its tab is first shown).
    QWidget* tab = main.pcMain->widget(1);
    r.ntfScreenMs = bench::MedianMs(runs, [&] {
        main.pcMain->setCurrentIndex(0);
        dm.tbNtf->Close();
        dm.tbNtf->Open();
        main.pcMain->setCurrentWidget(tab);
        auto* page = main.findChild<TNtfView*>();
        if (!page)
            qFatal("the notifications tab shows no view");
        (void)page->grab();
    });

    // The selection of a queue run.
    TDataSet due(dm.DB, QStringLiteral("due"));
    due.SetFields(Schema::NtfFields());
    due.SetReadOnly(true);
    due.SetSQL({TNtfRun::DueRowsStatement()});
    r.dueMs = bench::MedianMs(runs, [&] {
        due.Close();
        due.SetParam(QStringLiteral("pDt"), Clock::Now());
        due.Open();
    });
    r.dueRows = due.RecordCount();
    return r;
}

int failures = 0;

void target(const char* what, double value, double limit, const char* unit)
{
    const bool ok = value <= limit;
    failures += ok ? 0 : 1;
    std::printf("%-46s %9.2f %-4s (target <= %.2f) %s\n", what, value, unit, limit,
                ok ? "ok" : "MISSED");
}

QProcessEnvironment environmentOf(bench::TBenchDb& db, const QString& dir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISTEMAR_DB"), db.Files().DBFileName);
    env.insert(QStringLiteral("VISTEMAR_CFG_DIR"), db.Files().CfgDir);
    env.insert(QStringLiteral("VISTEMAR_USER_DIR"), dir + QStringLiteral("/user"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vistemar.startup=true"));
    return env;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption worksOption(QStringLiteral("works"),
                                         QStringLiteral("works of the history (1000000)"),
                                         QStringLiteral("N"), QStringLiteral("1000000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("starts and measures of each (11)"),
                                        QStringLiteral("R"), QStringLiteral("11"));
    parser.addOptions({worksOption, runsOption});
    parser.addPositionalArgument(QStringLiteral("program"), QStringLiteral("vistemar"));
    parser.addPositionalArgument(QStringLiteral("minimal"), QStringLiteral("minimal window"));
    bench::TBenchDb::AddOptions(parser);
    parser.process(app);
    if (parser.positionalArguments().size() != 2)
        parser.showHelp(2);
    const QString program = parser.positionalArguments().at(0);
    const QString minimal = parser.positionalArguments().at(1);
    const int works = parser.value(worksOption).toInt();
    const int runs = std::max(3, parser.value(runsOption).toInt());

    QTemporaryDir demoDir, historyDir;
    bench::TBenchDb demo(parser, demoDir.path());
    bench::TBenchDb history(parser, historyDir.path());
    bench::TStoredBytes before, after;
    double fillS = 0;
    {
        TConnection c;
        demo.Create(c);
        Schema::AddDemoData(c, Clock::Today());
        before = bench::StoredBytes(c);
    }
    {
        TConnection c;
        history.Create(c);
        Schema::AddDemoData(c, Clock::Today());
        QElapsedTimer t;
        t.start();
        bench::FillHistory(c, Clock::Today(), works);
        fillS = double(t.elapsed()) / 1000;
        after = bench::StoredBytes(c);
    }
    std::printf("database: %s; history of %d works and %d messages made in %.1f s; %d runs\n",
                qPrintable(history.Describe()), works, 2 * works, fillS, runs);

    // Start-up: the three programs in turn, after one start of each to warm the file cache.
    const QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    const QProcessEnvironment demoEnv = environmentOf(demo, demoDir.path());
    const QProcessEnvironment historyEnv = environmentOf(history, historyDir.path());
    constexpr int idleMs = 2000;
    bench::RunToWindow(program, demoEnv, 0);
    bench::RunToWindow(program, historyEnv, 0);
    bench::RunToWindow(minimal, plain, 0);
    // The floor on a server: the demo database reached with the workstation's settings.
    const QString floor =
        QCoreApplication::applicationDirPath() + QStringLiteral("/bench_pg_floor");
    QStringList floorArguments;
    if (demo.OnServer()) {
        const TServerParams& server = *demo.Server();
        floorArguments = {server.host, QString::number(server.port), server.name, server.user};
        if (bench::RunToWindow(floor, plain, 0, floorArguments, "query answered").ms < 0)
            return 1;
    }
    const int programs = demo.OnServer() ? 4 : 3;
    std::vector<double> t[4], m[4];
    for (int i = 0; i < runs; ++i) {
        bench::TStartupSample s[4] = {bench::RunToWindow(minimal, plain, idleMs),
                                      bench::RunToWindow(program, demoEnv, idleMs),
                                      bench::RunToWindow(program, historyEnv, idleMs),
                                      {}};
        if (programs == 4)
            s[3] = bench::RunToWindow(floor, plain, idleMs, floorArguments, "query answered");
        for (int k = 0; k < programs; ++k) {
            if (s[k].ms < 0)
                return 1;
            t[k].push_back(s[k].ms);
            m[k].push_back(s[k].rssMiB);
        }
    }
    double tm[4], mm[4];
    for (int k = 0; k < programs; ++k) {
        tm[k] = bench::Median(t[k]);
        mm[k] = bench::Median(m[k]);
    }
    std::printf("start to window, ms:   minimal %7.1f   demo %7.1f   history %7.1f\n", tm[0], tm[1],
                tm[2]);
    std::printf("resident idle, MiB:    minimal %7.1f   demo %7.1f   history %7.1f\n", mm[0], mm[1],
                mm[2]);
    if (programs == 4) {
        // Not a target: what the server's hand-shake alone costs beside the window.
        std::printf("bare libpq, connect and one query: %.1f ms (%.2f x minimal window; demo's "
                    "start-up above the window %.1f ms), resident %.1f MiB\n",
                    tm[3], tm[3] / tm[0], tm[1] - tm[0], mm[3]);
    }

    const TInside d = measureInside(demo, runs);
    const TInside h = measureInside(history, runs);
    std::printf("inside, demo / history: day %.2f / %.2f ms (max %.2f / %.2f), "
                "notifications %.2f / %.2f ms, due rows %d / %d in %.2f / %.2f ms\n",
                d.dayMedianMs, h.dayMedianMs, d.dayMaxMs, h.dayMaxMs, d.ntfScreenMs, h.ntfScreenMs,
                d.dueRows, h.dueRows, d.dueMs, h.dueMs);
    const double addedRows = double(after.rows - before.rows) / (1 << 20);
    const double addedIndexes = double(after.indexes - before.indexes) / (1 << 20);
    std::printf("history stored: rows %.1f MiB, indexes %.1f MiB\n", addedRows, addedIndexes);

    target("start-up, demo / minimal window", tm[1] / tm[0], 1.3, "x");
    target("idle memory, demo / minimal window", mm[1] / mm[0], 1.3, "x");
    target("start-up, history / demo", tm[2] / tm[1], 1.1, "x");
    target("idle memory, history / demo", mm[2] / mm[1], 1.1, "x");
    target("day change with history (slowest)", h.dayMaxMs, 20, "ms");
    target("notifications tab's first screen with history", h.ntfScreenMs, 100, "ms");
    target("selection of due rows with history", h.dueMs, 50, "ms");
    target("indexes / rows the history added", addedIndexes / addedRows, 1.0, "x");
    return failures == 0 ? 0 : 1;
}
