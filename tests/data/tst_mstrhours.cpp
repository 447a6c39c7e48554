// The masters' working hours on a real SQLite file, or with VISTEMAR_TEST_PG on the test
// server: the week and the dated exceptions stored and read back, a day's hours for the
// schedule (a day off, one date's exception), and what deleting a master takes with him.

#include "PgTestServer.h"
#include "SchedFixture.h"
#include "TestWorkstation.h"
#include "core/Clock.h"
#include "core/Exceptions.h"
#include "data/MstrHours.h"
#include "data/ScheduleDay.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;
using namespace vistemar::test;

namespace {

// kSchedDay (5 July 2021) is a Monday; the Thursday of its week is the 8th.
const QDate kThursday = kSchedDay.addDays(3);

constexpr int h(int hours, int minutes = 0)
{
    return hours * 60 + minutes;
}

int count(TDM& dm, const QString& table)
{
    QSqlQuery q = dm.DB->Execute(QStringLiteral("SELECT count(*) FROM %1").arg(table));
    return q.next() ? q.value(0).toInt() : -1;
}

// Each master's time on a day as the schedule reads it: "name: off" or "name: hh:mm-hh:mm".
QString dayHours(TDM& dm, const TDayLayout& shape, QDate date)
{
    TDayLayout day = shape;
    day.SetDate(date);
    ReadDayHours(*dm.DB, day);
    QStringList out;
    for (int r = TDayLayout::FixedRows; r < day.RowCount(); ++r) {
        const TWorkHours hrs = day.RowHours(r);
        out << (hrs.Works ? FormatClock(hrs.BeginMin) + u'-' + FormatClock(hrs.EndMin)
                          : QStringLiteral("off"));
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestMstrHours : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Clock::SetFixedNow(MakeDateTime(kSchedDay, QTime(8, 0))); }
    void cleanup() { Clock::ClearFixedNow(); }
    void weekAndExceptionsRoundTrip();
    void theDayReadsDaysOffAndExceptions();
    void refusedScheduleWritesNothing();
    void deletedMasterTakesHisHours();
};

void TestMstrHours::weekAndExceptionsRoundTrip()
{
    TSchedFixture f(NewWorkstation(QStringLiteral("roundtrip")));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    TMstrSchedule s;
    s.Week[3] = TWorkHours{false, 0, 0};            // Thursday off
    s.Week[5] = TWorkHours{true, h(10), h(15, 30)}; // a short Saturday
    s.Exceptions = {{kSchedDay.addDays(10), {false, 0, 0}},
                    {kSchedDay.addDays(12), {true, h(12), h(16)}}};
    SaveMstrSchedule(*f.dm->DB, anna, kSchedDay, s);
    SaveMstrSchedule(*f.dm->DB, boris, kSchedDay, TMstrSchedule{}); // nothing stored

    const TMstrSchedule back = LoadMstrSchedule(*f.dm->DB, anna, kSchedDay);
    QCOMPARE(back.Week, s.Week);
    QCOMPARE(back.Exceptions.size(), 2);
    QCOMPARE(back.Exceptions[0].Date, kSchedDay.addDays(10));
    QCOMPARE(back.Exceptions[0].Hours, (TWorkHours{false, 0, 0}));
    QCOMPARE(back.Exceptions[1].Hours, (TWorkHours{true, h(12), h(16)}));
    QCOMPARE(count(*f.dm, QStringLiteral("tbMstrHrs")), 2);

    // A later save replaces the week and the exceptions from its date on; earlier ones stay.
    TMstrSchedule next;
    next.Exceptions = {{kSchedDay.addDays(20), {false, 0, 0}}};
    SaveMstrSchedule(*f.dm->DB, anna, kSchedDay.addDays(11), next);
    const TMstrSchedule all = LoadMstrSchedule(*f.dm->DB, anna, kSchedDay);
    QCOMPARE(all.Week, TWeekHours{});
    QCOMPARE(all.Exceptions.size(), 2);
    QCOMPARE(all.Exceptions[0].Date, kSchedDay.addDays(10));
    QCOMPARE(all.Exceptions[1].Date, kSchedDay.addDays(20));
    QCOMPARE(LoadMstrSchedule(*f.dm->DB, anna, kSchedDay.addDays(15)).Exceptions.size(), 1);
}

void TestMstrHours::theDayReadsDaysOffAndExceptions()
{
    TSchedFixture f(NewWorkstation(QStringLiteral("day")));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    const int vera = f.AddMaster(QStringLiteral("Вера"));
    TMstrSchedule annaHours;
    annaHours.Week[3] = TWorkHours{false, 0, 0};                           // Thursdays off ...
    annaHours.Exceptions = {{kThursday.addDays(7), {true, h(10), h(14)}}}; // ... but one
    SaveMstrSchedule(*f.dm->DB, anna, kSchedDay, annaHours);
    TMstrSchedule borisHours;
    borisHours.Week[0] = TWorkHours{true, h(11), h(20)};
    borisHours.Exceptions = {{kSchedDay, {false, 0, 0}}}; // a holiday this Monday
    SaveMstrSchedule(*f.dm->DB, boris, kSchedDay, borisHours);

    TDayLayout shape(TWorkDay{h(8), h(20), 30});
    shape.SetMasters({anna, boris, vera});
    const int kept = f.dm->DB->KeptStatements();
    QCOMPARE(dayHours(*f.dm, shape, kSchedDay), QStringLiteral("08:00-20:00 off 08:00-20:00"));
    QCOMPARE(dayHours(*f.dm, shape, kSchedDay.addDays(7)),
             QStringLiteral("08:00-20:00 11:00-20:00 08:00-20:00"));
    QCOMPARE(dayHours(*f.dm, shape, kThursday), QStringLiteral("off 08:00-20:00 08:00-20:00"));
    QCOMPARE(dayHours(*f.dm, shape, kThursday.addDays(7)),
             QStringLiteral("10:00-14:00 08:00-20:00 08:00-20:00"));
    // Every day read by one statement kept prepared, with that day's values.
    QCOMPARE(f.dm->DB->KeptStatements(), kept + 1);

    // Anna's Thursday row is grey from end to end.
    TDayLayout day = shape;
    day.SetDate(kThursday);
    ReadDayHours(*f.dm->DB, day);
    for (int c = 1; c < day.ColCount(); ++c) {
        QVERIFY(day.IsOffCell(c, 2));
        QVERIFY(!day.IsOffCell(c, 4));
    }
}

void TestMstrHours::refusedScheduleWritesNothing()
{
    TSchedFixture f(NewWorkstation(QStringLiteral("refused")));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    TMstrSchedule good;
    good.Week[0] = TWorkHours{false, 0, 0};
    SaveMstrSchedule(*f.dm->DB, anna, kSchedDay, good);

    TMstrSchedule bad;
    bad.Week[1] = TWorkHours{true, h(15), h(10)};
    try {
        SaveMstrSchedule(*f.dm->DB, anna, kSchedDay, bad);
        QFAIL("a day ending before it begins was stored");
    } catch (const EDatabaseError& e) {
        QCOMPARE(e.message(), QStringLiteral("Вторник: время «до» должно быть позже времени «с»."));
    }
    QCOMPARE(LoadMstrSchedule(*f.dm->DB, anna, kSchedDay).Week, good.Week);
    QVERIFY(!f.dm->DB->InTransaction());
}

void TestMstrHours::deletedMasterTakesHisHours()
{
    TSchedFixture f(NewWorkstation(QStringLiteral("delete")));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    TMstrSchedule s;
    s.Week[3] = TWorkHours{false, 0, 0};
    s.Exceptions = {{kSchedDay.addDays(1), {false, 0, 0}}};
    SaveMstrSchedule(*f.dm->DB, anna, kSchedDay, s);
    SaveMstrSchedule(*f.dm->DB, boris, kSchedDay, s);

    QVERIFY(f.dm->tbMstr->Locate(QStringLiteral("MstrID"), anna));
    f.dm->tbMstr->Delete();
    QCOMPARE(count(*f.dm, QStringLiteral("tbMstrHrs")), 1);
    QCOMPARE(count(*f.dm, QStringLiteral("tbMstrExc")), 1);
    QCOMPARE(LoadMstrSchedule(*f.dm->DB, boris, kSchedDay).Exceptions.size(), 1);

    // A master the rules keep (a work today) keeps his hours too.
    f.StoreWork(boris, hourOf(10), hourOf(11));
    QVERIFY(f.dm->tbMstr->Locate(QStringLiteral("MstrID"), boris));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.dm->tbMstr->Delete());
    QCOMPARE(count(*f.dm, QStringLiteral("tbMstrHrs")), 1);
}

VISTEMAR_TEST_MAIN(TestMstrHours, QCoreApplication)
#include "tst_mstrhours.moc"
