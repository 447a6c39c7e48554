// The day layout: which cells a work marks, where its text goes, and which cells the grid
// shows as one block.

#include "TestEnv.h"
#include "core/DateTime.h"
#include "core/DayLayout.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

namespace {

const QDate kDay(2021, 7, 5);

QDateTime at(int hour, int minute = 0, int dayOffset = 0)
{
    return MakeDateTime(kDay.addDays(dayOffset), QTime(hour, minute));
}

struct TWork
{
    QDateTime begin;
    QDateTime end;
    QString txt;
};

// Marks of row 2, columns 1 .. 18: the work's number (from 1) or '.' for a free cell.
QString marks(const TDayLayout& day, int row = 2)
{
    QString s;
    for (int c = 1; c < TDayLayout::ColCount(); ++c) {
        const int id = day.DTIDAt(c, row);
        s += id == 0 ? QLatin1Char('.') : QChar(u'0' + id);
    }
    return s;
}

} // namespace

Q_DECLARE_METATYPE(QList<TWork>)

class TestDayLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnTimes();
    void marking_data();
    void marking();
    void merging_data();
    void merging();
    void nothingWithoutMasters();
};

void TestDayLayout::columnTimes()
{
    TDayLayout day;
    day.SetMasters({7});
    day.SetDate(kDay);
    QCOMPARE(TDayLayout::ColCount(), 19);
    QCOMPARE(day.ColTime.size(), 19);
    QCOMPARE(day.ColTime[0], ZeroDateTime());
    QCOMPARE(day.ColTime[1], at(9));
    QCOMPARE(day.ColTime[2], at(10));
    QCOMPARE(day.ColTime[3], at(10));
    QCOMPARE(day.ColTime[17], at(17));
    QCOMPARE(day.ColTime[18], at(18));
    // The same clock time reached by other sums compares equal.
    QCOMPARE(at(8, 59).addSecs(60 * 61), day.ColTime[3]);
    QCOMPARE(day.RowMstrID, (QVector<int>{0, 0, 7}));
    QCOMPARE(day.TimeLabel(1), QStringLiteral("09:00"));
    QCOMPARE(day.TimeLabel(2), QStringLiteral("10:00"));
    QCOMPARE(day.TimeLabel(3), QString());
    QCOMPARE(day.TimeLabel(18), QStringLiteral("18:00"));
    QCOMPARE(day.FirstColAtOrAfter(at(12)), 6);
    QCOMPARE(day.FirstColAtOrAfter(at(12, 30)), 8);
    QCOMPARE(day.FirstColAtOrAfter(at(13)), 8);
    QCOMPARE(day.FirstColAtOrAfter(at(19)), -1);
}

void TestDayLayout::marking_data()
{
    QTest::addColumn<QList<TWork>>("works");
    QTest::addColumn<QString>("expected"); // columns 1 .. 18
    QTest::addColumn<QString>("texts");    // "col:text" of the cells given a text

    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    QTest::newRow("10:00-12:00") << QList<TWork>{{at(10), at(12), a}}
                                 << QStringLiteral("..1111............") << "3:a";
    QTest::newRow("09:00-10:00") << QList<TWork>{{at(9), at(10), a}}
                                 << QStringLiteral("11................") << "1:a";
    QTest::newRow("17:00-18:00") << QList<TWork>{{at(17), at(18), a}}
                                 << QStringLiteral("................11") << "17:a";
    QTest::newRow("16:00-19:00 past the day")
        << QList<TWork>{{at(16), at(19), a}} << QStringLiteral("..............1111") << "15:a";
    QTest::newRow("18:00-19:00 at the end")
        << QList<TWork>{{at(18), at(19), a}} << QStringLiteral(".................1") << "";
    QTest::newRow("08:00-09:00 ends at the start")
        << QList<TWork>{{at(8), at(9), a}} << QStringLiteral("1.................") << "1:a";
    QTest::newRow("08:00-20:00 the whole day")
        << QList<TWork>{{at(8), at(20), a}} << QStringLiteral("111111111111111111") << "1:a";
    QTest::newRow("09:30-11:00 begin off the boundary")
        << QList<TWork>{{at(9, 30), at(11), a}} << QStringLiteral(".111..............") << "";
    QTest::newRow("10:00-11:30 end off the boundary")
        << QList<TWork>{{at(10), at(11, 30), a}} << QStringLiteral("..111.............") << "3:a";
    QTest::newRow("touching works") << QList<TWork>{{at(10), at(11), a}, {at(11), at(12), b}}
                                    << QStringLiteral("..1122............") << "3:a 5:b";
    QTest::newRow("a later work overwrites")
        << QList<TWork>{{at(10), at(13), a}, {at(11), at(12), b}}
        << QStringLiteral("..112211..........") << "3:a 5:b";
    QTest::newRow("null begin") << QList<TWork>{{QDateTime(), at(12), a}}
                                << QStringLiteral("..................") << "";
    QTest::newRow("null end") << QList<TWork>{{at(10), QDateTime(), a}}
                              << QStringLiteral("..................") << "";
    QTest::newRow("empty text") << QList<TWork>{{at(12), at(13), QString()}}
                                << QStringLiteral("......11..........") << "7:";
}

void TestDayLayout::marking()
{
    QFETCH(QList<TWork>, works);
    QFETCH(QString, expected);
    QFETCH(QString, texts);

    TDayLayout day;
    day.SetMasters({7, 8});
    day.SetDate(kDay);
    QStringList given;
    for (int i = 0; i < works.size(); ++i) {
        TDayWork w{i + 1, works[i].begin, works[i].end, works[i].txt};
        day.MarkWork(2, w, [&](int col, const QString& text) {
            given << QStringLiteral("%1:%2").arg(col).arg(text);
        });
    }
    QCOMPARE(marks(day), expected);
    QCOMPARE(marks(day, 3), QStringLiteral("..................")); // other masters untouched
    QCOMPARE(given.join(QLatin1Char(' ')), texts);
}

void TestDayLayout::merging_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QRect>("block"); // left, top, right, bottom as x, y, x2, y2

    const auto block = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    QTest::newRow("date, row 0") << 0 << 0 << block(0, 0, 0, 1);
    QTest::newRow("date, row 1") << 0 << 1 << block(0, 0, 0, 1);
    QTest::newRow("09:00 alone") << 1 << 0 << block(1, 0, 1, 0);
    QTest::newRow("10:00 left half") << 2 << 0 << block(2, 0, 3, 0);
    QTest::newRow("10:00 right half") << 3 << 0 << block(2, 0, 3, 0);
    QTest::newRow("17:00 pair next to the end") << 17 << 0 << block(16, 0, 17, 0);
    QTest::newRow("18:00 alone") << 18 << 0 << block(18, 0, 18, 0);
    QTest::newRow("row 1 under a label") << 4 << 1 << block(4, 1, 4, 1);
    QTest::newRow("master name") << 0 << 2 << block(0, 2, 0, 2);
    QTest::newRow("work, first cell") << 3 << 2 << block(3, 2, 6, 2);
    QTest::newRow("work, inner cell") << 5 << 2 << block(3, 2, 6, 2);
    QTest::newRow("touching work") << 7 << 2 << block(7, 2, 8, 2);
    QTest::newRow("free cell") << 9 << 2 << block(9, 2, 9, 2);
    QTest::newRow("work from 09:00") << 2 << 3 << block(1, 3, 2, 3);
    QTest::newRow("work up to the end") << 17 << 3 << block(17, 3, 18, 3);
    QTest::newRow("outside the arrays") << 5 << 9 << block(5, 9, 5, 9);
}

void TestDayLayout::merging()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QRect, block);

    TDayLayout day;
    day.SetMasters({7, 8});
    day.SetDate(kDay);
    day.MarkWork(2, {1, at(10), at(12), {}}, {});
    day.MarkWork(2, {2, at(12), at(13), {}}, {});
    day.MarkWork(3, {3, at(9), at(10), {}}, {});
    day.MarkWork(3, {4, at(17), at(18), {}}, {});
    int left = col, top = row, right = col, bottom = row;
    day.MergeCells(col, row, left, top, right, bottom);
    QCOMPARE(QRect(QPoint(left, top), QPoint(right, bottom)), block);
}

void TestDayLayout::nothingWithoutMasters()
{
    TDayLayout day;
    day.SetMasters({});
    day.SetDate(kDay);
    QCOMPARE(day.RowCount(), 2);
    QCOMPARE(day.DTIDAt(1, 2), 0);
    day.MarkWork(2, {1, at(10), at(12), {}}, {}); // no such row: ignored
    QCOMPARE(day.DTIDAt(3, 2), 0);
}

VISTEMAR_TEST_MAIN(TestDayLayout, QCoreApplication)
#include "tst_daylayout.moc"
