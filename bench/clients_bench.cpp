// Finding clients among years of works: the suggestions (Clients::Suggest), a client's
// history (Clients::History) and the search over all days (Clients::Search) on `works`
// stored works (default 1,000,000) of 50,000 clients, against the plain scans of tbDT that
// the same questions would cost without the phone and client tables. Also times the making
// of those tables and of the text index from tbDT (Clients::Rebuild: the schema upgrade's
// work on an existing database). Prints one
// line per question: median and slowest of RUNS, the plain scan, the target; exits with 1
// when a median misses its target (suggestion 50 ms, search 100 ms).
//   bench_clients [RUNS] [--works N] [--pg-host H --pg-port P --pg-user U]
// Run by bench/clients.sh.

#include "BenchDay.h"
#include "BenchDb.h"
#include "BenchHistory.h"
#include "core/DateTime.h"
#include "data/Clients.h"
#include "data/Connection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace vistemar;

namespace {

constexpr int kClients = 50000;
constexpr int kMasters = 20;

// `works` one-hour works of 20 masters, eight a day each, on the days before `lastDay`;
// work i is of client (i * 7919) mod 50,000, whose phone is "+7 9" and nine digits made from
// the client's number, typed with spaces and dashes. Made by the database (no row crosses
// the connection).
void fillWorks(TConnection& db, QDate lastDay, int works)
{
    const bool lite = db.Dialect() == TSqlDialect::SQLite;
    const int days = (works + kMasters * 8 - 1) / (kMasters * 8);
    TTransaction transaction(db);
    const int firstMaster = bench::InsertMasters(db, QStringLiteral("Мастер"), kMasters);
    TParams p;
    p.Set(QStringLiteral("start"), MakeDateTime(lastDay.addDays(-days), QTime(9, 0)));
    p.Set(QStringLiteral("n"), works);
    p.Set(QStringLiteral("m0"), firstMaster);
    const QString hours = QStringLiteral("((i / 160) * 24 + (i / 20) % 8)");
    const QString client = QStringLiteral("((CAST(i AS BIGINT) * 7919) % %1)").arg(kClients);
    const QString nine = QStringLiteral("((%1 * 104729) % 1000000000)").arg(client);
    const auto at = [lite](const QString& h) { return bench::HoursAfterStart(lite, h); };
    const auto digits = [lite](const QString& x, int n) {
        return lite ? QStringLiteral("substr('000000000' || (%1), -%2)").arg(x).arg(n)
                    : QStringLiteral("right('000000000' || (%1), %2)").arg(x).arg(n);
    };
    const QString phone = QStringLiteral("'+7 9' || %1 || ' ' || %2 || '-' || %3 || '-' || %4")
                              .arg(digits(nine + QStringLiteral(" / 10000000"), 2),
                                   digits(QStringLiteral("(%1 / 10000) % 1000").arg(nine), 3),
                                   digits(QStringLiteral("(%1 / 100) % 100").arg(nine), 2),
                                   digits(QStringLiteral("%1 % 100").arg(nine), 2));
    const bench::TSeriesSql seriesSql = bench::SeriesSql(lite);
    const QString& series = seriesSql.with;
    const QString& from = seriesSql.from;
    db.Execute(series +
                   QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, ClntTel, Txt) "
                                  "SELECT :m0 + i % %1, %2, %3, 'Клиентка ' || %4, %5, "
                                  "CASE i % 3 WHEN 0 THEN 'Стрижка' WHEN 1 THEN 'Маникюр' ELSE "
                                  "'Окрашивание' END")
                       .arg(kMasters)
                       .arg(at(hours), at(hours + QStringLiteral(" + 1")), client, phone) +
                   from + QStringLiteral(";"),
               p);
    transaction.Commit();
    if (!lite)
        db.ExecuteScript({QStringLiteral("ANALYZE tbDT;")});
}

struct TLine
{
    const char* what;
    double ms;
    double worst;
    double plain;
    double target; // 0: none
};

template<typename F>
TLine measure(const char* what, int runs, double target, F&& f, const QString& plainSql,
              TConnection& db)
{
    double worst = 0;
    const double ms = bench::MedianMs(runs, [&] {
        QElapsedTimer t;
        t.start();
        f();
        worst = std::max(worst, double(t.nsecsElapsed()) / 1e6);
    });
    const double plain = plainSql.isEmpty() ? 0 : bench::MedianMs(std::max(3, runs / 10), [&] {
        QSqlQuery q = db.Execute(plainSql);
        while (q.next()) {
        }
    });
    return {what, ms, worst, plain, target};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption worksOption(QStringLiteral("works"), {}, QStringLiteral("N"),
                                         QStringLiteral("1000000"));
    parser.addOption(worksOption);
    parser.addPositionalArgument(QStringLiteral("runs"), {});
    bench::TBenchDb::AddOptions(parser);
    parser.process(app);
    const int runs = parser.positionalArguments().value(0, QStringLiteral("30")).toInt();
    const int works = parser.value(worksOption).toInt();

    QTemporaryDir dir;
    bench::TBenchDb benchDb(parser, dir.path());
    TConnection db;
    benchDb.Create(db);
    const QDate today(2026, 3, 20);
    QElapsedTimer fill;
    fill.start();
    fillWorks(db, today, works);
    const double fillMs = double(fill.elapsed());
    fill.restart();
    Clients::Rebuild(db);
    const double rebuildMs = double(fill.elapsed());
    if (db.Dialect() == TSqlDialect::PostgreSQL)
        db.ExecuteScript({QStringLiteral("ANALYZE tbDTPh;"), QStringLiteral("ANALYZE tbClnt;")});

    // A client in the middle of the history, her phone as the clerk types it.
    QSqlQuery one = db.Execute(QStringLiteral("SELECT ClntTel, ClntNm FROM tbDT WHERE DTID = "
                                              "(SELECT Min(DTID) FROM tbDT) + 123457;"));
    one.next();
    const QString tel = one.value(0).toString();
    const QString name = one.value(1).toString();
    const QString telPart = tel.right(5); // "22-33": digits at the end
    const QString namePart = name.mid(5); // "тка 12345": letters and the number

    const QList<TLine> lines = {
        measure(
            "suggestion, 3 digits \"912\"", runs, 50,
            [&] { Clients::Suggest(db, QStringLiteral("912"), TClientField::Phone); },
            QStringLiteral("SELECT ClntNm FROM tbDT WHERE ClntTel LIKE '%912%' ORDER BY BeginDT "
                           "DESC LIMIT 10;"),
            db),
        measure(
            "suggestion, last 4 digits", runs, 50,
            [&] { Clients::Suggest(db, telPart, TClientField::Phone); },
            QStringLiteral("SELECT ClntNm FROM tbDT WHERE ClntTel LIKE '%%1%' ORDER BY BeginDT "
                           "DESC LIMIT 10;")
                .arg(telPart),
            db),
        measure(
            "suggestion, whole number with 8", runs, 50,
            [&] { Clients::Suggest(db, QStringLiteral("8") + tel.mid(2), TClientField::Phone); },
            {}, db),
        measure(
            "suggestion, part of a name", runs, 50,
            [&] { Clients::Suggest(db, namePart, TClientField::Name); },
            QStringLiteral("SELECT ClntNm FROM tbDT WHERE ClntNm LIKE '%%1%' ORDER BY BeginDT "
                           "DESC LIMIT 10;")
                .arg(namePart),
            db),
        measure(
            "history of a client", runs, 0, [&] { Clients::History(db, tel, QVariant()); }, {}, db),
        measure(
            "search, a phone", runs, 100, [&] { Clients::Search(db, tel); }, {}, db),
        measure(
            "search, a name", runs, 100, [&] { Clients::Search(db, namePart); }, {}, db),
        measure(
            "search, a text found often", runs, 100,
            [&] { Clients::Search(db, QStringLiteral("Маникюр")); }, {}, db),
        measure(
            "search, a text in another case", runs, 100,
            [&] { Clients::Search(db, QStringLiteral("маникюр")); }, {}, db),
        measure(
            "search, a text found nowhere", runs, 100,
            [&] { Clients::Search(db, QStringLiteral("Шугаринг")); }, {}, db),
    };

    std::printf("database:                          %s\n", qPrintable(benchDb.Describe()));
    std::printf("works / clients:                   %d / %d\n", works, kClients);
    std::printf("making the works (generator):      %.0f ms\n", fillMs);
    std::printf("making tbDTPh, tbClnt, text index: %.0f ms\n", rebuildMs);
    std::printf("%-34s %9s %9s %11s %7s\n", "question", "median", "slowest", "plain scan",
                "target");
    bool ok = true;
    for (const TLine& l : lines) {
        std::printf("%-34s %7.2f ms %6.2f ms", l.what, l.ms, l.worst);
        if (l.plain > 0)
            std::printf(" %8.1f ms", l.plain);
        else
            std::printf(" %11s", "-");
        if (l.target > 0) {
            std::printf(" %4.0f ms %s", l.target, l.ms <= l.target ? "ok" : "MISSED");
            ok = ok && l.ms <= l.target;
        }
        std::printf("\n");
    }
    return ok ? 0 : 1;
}
