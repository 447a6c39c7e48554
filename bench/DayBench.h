#pragma once

// The start the day benchmarks share (bench_dayload, bench_print): the command line (RUNS
// and the server options of TBenchDb), a database holding the measured day of 100 masters x
// 8 works among 60 other days, a data module on it with the shared datasets open and the
// shared settings read, and the main window with the clock on that day. A benchmark's own
// additions to the database (`prepare`) are made after the day is filled, before it is opened.

#include "BenchDay.h"
#include "BenchDb.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "data/frm_DM.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace vistemar::bench {

class TDayBench
{
public:
    static constexpr int Masters = 100;
    static constexpr int WorksPerMaster = 8;
    static constexpr int OtherDays = 60;
    static QDate Day() { return {2024, 3, 11}; }

    TDayBench(const QCoreApplication& app, int defaultRuns,
              const std::function<void(TConnection&)>& prepare = {})
    {
        Parser.addPositionalArgument(QStringLiteral("runs"),
                                     QStringLiteral("runs of each (%1)").arg(defaultRuns));
        TBenchDb::AddOptions(Parser);
        Parser.process(app);
        const QStringList args = Parser.positionalArguments();
        Runs = args.isEmpty() ? defaultRuns : std::max(3, args.first().toInt());
        Db = std::make_unique<TBenchDb>(Parser, Dir.path());
        {
            TConnection c;
            Db->Create(c);
            FillDay(c, Day(), Masters, WorksPerMaster, OtherDays);
            if (prepare)
                prepare(c);
        }
        Dm = std::make_unique<TDM>(Db->Files());
        Dm->ConnectDB();
        Dm->OpenSharedDataSets();
        Dm->LoadCfg(true);
        Ui = std::make_unique<TDMUi>(*Dm);
        Clock::SetFixedNow(MakeDateTime(Day(), QTime(8, 0)));
        Main = std::make_unique<TfrmMain>(*Dm, *Ui);
    }

    QCommandLineParser Parser;
    int Runs = 0;
    QTemporaryDir Dir;
    std::unique_ptr<TBenchDb> Db;
    std::unique_ptr<TDM> Dm;
    std::unique_ptr<TDMUi> Ui;
    std::unique_ptr<TfrmMain> Main; // destroyed first
};

} // namespace vistemar::bench
