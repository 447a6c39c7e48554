// The names a screen reader gives the schedule's cells: a free cell, a cell outside the
// master's hours, and every cell of a work's block with its times, client and text.

#include "TestEnv.h"
#include "core/DateTime.h"
#include "core/DayNames.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

namespace {

const QDate kDay(2021, 7, 5);

QDateTime at(int hour, int minute = 0)
{
    return MakeDateTime(kDay, QTime(hour, minute));
}

} // namespace

class TestDayNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cellNames_data();
    void cellNames();
    void columnNames();
};

void TestDayNames::cellNames_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("expected");

    // Row 2: a work 10:00-12:00 (columns 3-6), a work 14:00-15:30 without a client and one
    // 16:00-17:00 with a blank text; the master works 09:00-17:00.
    const QString anna = QStringLiteral("Иванова Анна");
    QTest::newRow("free") << 1 << anna + QStringLiteral(", 09:00, свободно");
    QTest::newRow("free before a work") << 2 << anna + QStringLiteral(", 10:00, свободно");
    const QString first = anna + QStringLiteral(", 10:00–12:00, Орлова Екатерина, Стрижка и "
                                                "укладка");
    QTest::newRow("work's first cell") << 3 << first;
    QTest::newRow("work's last cell") << 6 << first;
    QTest::newRow("free after a work") << 7 << anna + QStringLiteral(", 12:00, свободно");
    QTest::newRow("no client") << 11 << anna + QStringLiteral(", 14:00–15:30, Окрашивание");
    QTest::newRow("blank text") << 15 << anna + QStringLiteral(", 16:00–17:00, Зайцева Ольга");
    QTest::newRow("after the master's hours")
        << 17 << anna + QStringLiteral(", 17:00, свободно, мастер не работает");
}

void TestDayNames::cellNames()
{
    QFETCH(int, col);
    QFETCH(QString, expected);

    TDayLayout day;
    day.SetMasters({7});
    day.SetDate(kDay);
    day.SetRowHours(2, TWorkHours{true, 9 * 60, 17 * 60});
    TDayNames names;
    const struct
    {
        int id;
        TNamedWork work;
    } works[] = {
        {1,
         {at(10), at(12), QStringLiteral(" Орлова Екатерина "),
          QStringLiteral("Стрижка\nи укладка")}},
        {2, {at(14), at(15, 30), QString(), QStringLiteral("Окрашивание")}},
        {3, {at(16), at(17), QStringLiteral("Зайцева Ольга"), QStringLiteral("  ")}},
    };
    for (const auto& w : works) {
        day.MarkWork(2, TDayWork{w.id, w.work.BeginDT, w.work.EndDT, w.work.Txt},
                     [](int, const QString&) {});
        names.AddWork(w.id, w.work);
    }
    QCOMPARE(names.CellName(day, col, 2, QStringLiteral("Иванова Анна")), expected);
}

void TestDayNames::columnNames()
{
    TDayLayout day;
    day.SetWorkDay(TWorkDay{8 * 60, 10 * 60, 30});
    day.SetMasters({7});
    day.SetDate(kDay);
    // Both half-columns of a boundary stand for its time, also where no label is shown.
    QCOMPARE(TDayNames::ColumnName(day, 1), QStringLiteral("08:00"));
    QCOMPARE(TDayNames::ColumnName(day, 2), QStringLiteral("08:30"));
    QCOMPARE(TDayNames::ColumnName(day, 3), QStringLiteral("08:30"));
    QCOMPARE(TDayNames::ColumnName(day, day.LastCol()), QStringLiteral("10:00"));
    QCOMPARE(TDayNames::ColumnName(day, 0), QString());
    QCOMPARE(TDayNames::ColumnName(day, day.ColCount()), QString());
}

VISTEMAR_TEST_MAIN(TestDayNames, QCoreApplication)
#include "tst_daynames.moc"
