// The day layout: which cells a work marks, where its text goes, and which cells the grid
// shows as one block.

#include "TestEnv.h"
#include "core/DateTime.h"
#include "core/DayLayout.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

namespace {

// All times in these cases lie on this fixed date; at() adds dayOffset days for times on other
// dates.
const QDate kDay(2021, 7, 5);

QDateTime at(int hour, int minute = 0, int dayOffset = 0)
{
    return MakeDateTime(kDay.addDays(dayOffset), QTime(hour, minute));
}

// A work as the _data tables give it. The tests turn it into a TDayWork whose id is its position,
// counted from 1.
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
    // Starts at column 1 because column 0 holds the date and the master names. There is one
    // character per column, so ids above 9 would not print as digits.
    for (int c = 1; c < day.ColCount(); ++c) {
        const int id = day.DTIDAt(c, row);
        s += id == 0 ? QLatin1Char('.') : QChar(u'0' + id);
    }
    return s;
}

// Runs of marked columns of a row: "first-last:id ..." from column 1 on.
QString runs(const TDayLayout& day, int row = 2)
{
    QStringList out;
    for (int c = 1; c < day.ColCount(); ++c) {
        const int id = day.DTIDAt(c, row);
        if (id == 0)
            continue;
        // Extends the run while the next column has the same id, then moves the loop past it.
        // Adjacent works with different ids give separate runs, e.g. "9-10:1 11-12:2".
        int last = c;
        while (last + 1 < day.ColCount() && day.DTIDAt(last + 1, row) == id)
            ++last;
        out << QStringLiteral("%1-%2:%3").arg(c).arg(last).arg(id);
        c = last;
    }
    return out.join(QLatin1Char(' '));
}

// Parses "hh:mm hh:mm step" into begin and end as minutes since midnight plus the slot length:
// "08:00 20:00 30" gives {480, 1200, 30}.
TWorkDay dayOf(const QString& text) // "08:00 20:00 30"
{
    const QStringList p = text.split(u' ');
    const auto minutes = [](const QString& hm) {
        return hm.left(2).toInt() * 60 + hm.mid(3, 2).toInt();
    };
    return {minutes(p[0]), minutes(p[1]), p[2].toInt()};
}

} // namespace

// Lets QList<TWork> serve as a column type of the _data tables.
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
    void otherDaysMarking_data();
    void otherDaysMarking();
    void otherDaysHeader_data();
    void otherDaysHeader();
    void mastersTime_data();
    void mastersTime();
    void newWorkEnd_data();
    void newWorkEnd();
};

void TestDayLayout::columnTimes()
{
    TDayLayout day;
    day.SetMasters({7});
    day.SetDate(kDay);
    // The default day is 09:00-18:00 in hours, nine slots. Each slot takes two columns, so 18
    // columns plus column 0 gives 19.
    QCOMPARE(day.ColCount(), 19);
    QCOMPARE(day.ColTime.size(), 19);
    // Column 0 has no time. Column 2k+1 holds the begin of slot k and column 2k+2 its end, so
    // columns 2 and 3 both hold 10:00 and column 18 holds 18:00.
    QCOMPARE(day.ColTime[0], ZeroDateTime());
    QCOMPARE(day.ColTime[1], at(9));
    QCOMPARE(day.ColTime[2], at(10));
    QCOMPARE(day.ColTime[3], at(10));
    QCOMPARE(day.ColTime[17], at(17));
    QCOMPARE(day.ColTime[18], at(18));
    // The same clock time reached by other sums compares equal.
    QCOMPARE(at(8, 59).addSecs(60 * 61), day.ColTime[3]);
    // Rows 0 and 1 are the header and carry master id 0; masters start at row 2 in the order
    // given.
    QCOMPARE(day.RowMstrID, (QVector<int>{0, 0, 7}));
    QCOMPARE(day.TimeLabel(1), QStringLiteral("09:00"));
    QCOMPARE(day.TimeLabel(2), QStringLiteral("10:00"));
    // A label sits on the first column of its boundary's pair, so column 3 has none. Columns 1 and
    // 18 stand alone as the day's begin and end.
    QCOMPARE(day.TimeLabel(3), QString());
    QCOMPARE(day.TimeLabel(18), QStringLiteral("18:00"));
    // Returns the first column whose time is not earlier. 12:00 is the end of the 11:00 slot in
    // column 6; 12:30 falls between column 7 (12:00) and column 8 (13:00); a time past the last
    // column gives -1.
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
    // 10:00-12:00 covers slots 1 and 2, which are columns 3 to 6. Its text goes to column 3, where
    // the begin falls.
    QTest::newRow("10:00-12:00") << QList<TWork>{{at(10), at(12), a}}
                                 << QStringLiteral("..1111............") << "3:a";
    QTest::newRow("09:00-10:00") << QList<TWork>{{at(9), at(10), a}}
                                 << QStringLiteral("11................") << "1:a";
    QTest::newRow("17:00-18:00") << QList<TWork>{{at(17), at(18), a}}
                                 << QStringLiteral("................11") << "17:a";
    // Parts past the day are cut off: 16:00-19:00 marks columns 15 to 18. 18:00-19:00 begins at
    // the day's end and still marks column 18, but gets no text.
    QTest::newRow("16:00-19:00 past the day")
        << QList<TWork>{{at(16), at(19), a}} << QStringLiteral("..............1111") << "15:a";
    QTest::newRow("18:00-19:00 at the end")
        << QList<TWork>{{at(18), at(19), a}} << QStringLiteral(".................1") << "";
    // A work that ends exactly at the day's begin still marks column 1 and gets its text there.
    QTest::newRow("08:00-09:00 ends at the start")
        << QList<TWork>{{at(8), at(9), a}} << QStringLiteral("1.................") << "1:a";
    QTest::newRow("08:00-20:00 the whole day")
        << QList<TWork>{{at(8), at(20), a}} << QStringLiteral("111111111111111111") << "1:a";
    // A begin inside a slot marks only that slot's second column and gives no text: 09:30 marks
    // column 2, then slot 1 follows. An end inside a slot keeps that slot's first column, so 11:30
    // ends at column 5.
    QTest::newRow("09:30-11:00 begin off the boundary")
        << QList<TWork>{{at(9, 30), at(11), a}} << QStringLiteral(".111..............") << "";
    QTest::newRow("10:00-11:30 end off the boundary")
        << QList<TWork>{{at(10), at(11, 30), a}} << QStringLiteral("..111.............") << "3:a";
    QTest::newRow("touching works") << QList<TWork>{{at(10), at(11), a}, {at(11), at(12), b}}
                                    << QStringLiteral("..1122............") << "3:a 5:b";
    // Works are marked in list order, so b (11:00-12:00) overwrites columns 5-6 of a, while a
    // keeps its text at column 3.
    QTest::newRow("a later work overwrites")
        << QList<TWork>{{at(10), at(13), a}, {at(11), at(12), b}}
        << QStringLiteral("..112211..........") << "3:a 5:b";
    // A null begin or end marks nothing and gives no text.
    QTest::newRow("null begin") << QList<TWork>{{QDateTime(), at(12), a}}
                                << QStringLiteral("..................") << "";
    QTest::newRow("null end") << QList<TWork>{{at(10), QDateTime(), a}}
                              << QStringLiteral("..................") << "";
    // The text callback runs even for an empty text.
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
        // The callback collects "col:text" for each text the layout hands out.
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

    // The rectangle is built from two corners, so right and bottom are inclusive column and row
    // numbers.
    const auto block = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    // merging() marks these works: row 2 has 10:00-12:00 (columns 3-6) and 12:00-13:00 (7-8); row
    // 3 has 09:00-10:00 (1-2) and 17:00-18:00 (17-18). The date cell spans both header rows.
    QTest::newRow("date, row 0") << 0 << 0 << block(0, 0, 0, 1);
    QTest::newRow("date, row 1") << 0 << 1 << block(0, 0, 0, 1);
    QTest::newRow("09:00 alone") << 1 << 0 << block(1, 0, 1, 0);
    // A header label spans the two columns around its boundary, so 10:00 covers columns 2 and 3.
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
    // A cell outside the rows leaves the four bounds as they were passed in.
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
    // MergeCells widens these bounds in place, so they start at the cell itself.
    int left = col, top = row, right = col, bottom = row;
    day.MergeCells(col, row, left, top, right, bottom);
    QCOMPARE(QRect(QPoint(left, top), QPoint(right, bottom)), block);
}

void TestDayLayout::nothingWithoutMasters()
{
    TDayLayout day;
    // With no masters only the two header rows exist, and DTIDAt on a row past them returns 0.
    day.SetMasters({});
    day.SetDate(kDay);
    QCOMPARE(day.RowCount(), 2);
    QCOMPARE(day.DTIDAt(1, 2), 0);
    day.MarkWork(2, {1, at(10), at(12), {}}, {}); // no such row: ignored
    QCOMPARE(day.DTIDAt(3, 2), 0);
}

void TestDayLayout::otherDaysMarking_data()
{
    QTest::addColumn<QString>("workDay");
    QTest::addColumn<QList<TWork>>("works");
    QTest::addColumn<QString>("expected"); // runs "first-last:work" of row 2
    QTest::addColumn<QString>("texts");

    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const QString halfHours = QStringLiteral("08:00 20:00 30"); // 24 slots, columns 1 .. 48
    // 10:30 is slot 5 (150 minutes after 08:00, divided by 30), whose columns are 11-12; the work
    // ends with slot 7 at column 16.
    QTest::newRow("30: 10:30-12:00")
        << halfHours << QList<TWork>{{at(10, 30), at(12), a}} << "11-16:1"
        << "11:a";
    QTest::newRow("30: the first half hour")
        << halfHours << QList<TWork>{{at(8), at(8, 30), a}} << "1-2:1"
        << "1:a";
    QTest::newRow("30: 19:30-21:00 past the day")
        << halfHours << QList<TWork>{{at(19, 30), at(21), a}} << "47-48:1"
        << "47:a";
    // A begin at the day's end marks the last column only, with no text, like 18:00 in the hour
    // layout.
    QTest::newRow("30: 20:00 at the end")
        << halfHours << QList<TWork>{{at(20), at(20, 30), a}} << "48-48:1"
        << "";
    QTest::newRow("30: begin off the boundary")
        << halfHours << QList<TWork>{{at(10, 15), at(11), a}} << "10-12:1"
        << "";
    QTest::newRow("30: touching half hours")
        << halfHours << QList<TWork>{{at(10), at(10, 30), a}, {at(10, 30), at(11), b}}
        << "9-10:1 11-12:2"
        << "9:a 11:b";

    const QString quarters = QStringLiteral("10:00 21:00 15"); // 44 slots, columns 1 .. 88
    // In quarters 10:30 is slot 2, columns 5-6, and 11:45 is slot 7, ending at column 16.
    QTest::newRow("15: 10:30-12:00")
        << quarters << QList<TWork>{{at(10, 30), at(12), a}} << "5-16:1"
        << "5:a";
    QTest::newRow("15: the first quarter")
        << quarters << QList<TWork>{{at(10), at(10, 15), a}} << "1-2:1"
        << "1:a";
    QTest::newRow("15: the last quarter")
        << quarters << QList<TWork>{{at(20, 45), at(21), a}} << "87-88:1"
        << "87:a";
    QTest::newRow("15: ends at the day's begin")
        << quarters << QList<TWork>{{at(9), at(10), a}} << "1-1:1"
        << "1:a";
    // 10:05-10:15 lies inside slot 0, so it marks only that slot's second column and gives no
    // text.
    QTest::newRow("15: inside one quarter, off the boundary")
        << quarters << QList<TWork>{{at(10, 5), at(10, 15), a}} << "2-2:1"
        << "";
}

void TestDayLayout::otherDaysMarking()
{
    QFETCH(QString, workDay);
    QFETCH(QList<TWork>, works);
    QFETCH(QString, expected);
    QFETCH(QString, texts);

    TDayLayout day(dayOf(workDay));
    day.SetMasters({7, 8});
    day.SetDate(kDay);
    // Every layout has two columns per slot plus column 0.
    QCOMPARE(day.ColCount(), 2 * day.WorkDay().SlotCount() + 1);
    QStringList given;
    for (int i = 0; i < works.size(); ++i) {
        TDayWork w{i + 1, works[i].begin, works[i].end, works[i].txt};
        day.MarkWork(2, w, [&](int col, const QString& text) {
            given << QStringLiteral("%1:%2").arg(col).arg(text);
        });
    }
    QCOMPARE(runs(day), expected);
    QCOMPARE(runs(day, 3), QString());
    QCOMPARE(given.join(QLatin1Char(' ')), texts);
}

void TestDayLayout::otherDaysHeader_data()
{
    QTest::addColumn<QString>("workDay");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("left"); // the label block of the column in row 0
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("label"); // TimeLabel of the block's first column
    QTest::addColumn<int>("align");     // Qt::AlignmentFlag

    const int centre = Qt::AlignHCenter;
    // Half hours: a label on every boundary, over its pair of columns.
    const QString h = QStringLiteral("08:00 20:00 30");
    QTest::newRow("30: the begin alone") << h << 1 << 1 << 1 << "08:00" << centre;
    QTest::newRow("30: 08:30, left half") << h << 2 << 2 << 3 << "08:30" << centre;
    QTest::newRow("30: 08:30, right half") << h << 3 << 2 << 3 << "08:30" << centre;
    QTest::newRow("30: 19:30 next to the end") << h << 47 << 46 << 47 << "19:30" << centre;
    QTest::newRow("30: the end alone") << h << 48 << 48 << 48 << "20:00" << centre;
    // Quarters: labels on full hours only; a label's block takes the nearer pairs.
    const QString q = QStringLiteral("10:00 21:00 15");
    // With quarters only full hours get a label. The begin block also takes 10:15's pair, columns
    // 1-3, and its label is aligned left; the end block, 86-88, is aligned right.
    QTest::newRow("15: the begin with 10:15") << q << 3 << 1 << 3 << "10:00" << int(Qt::AlignLeft);
    // The 10:30 pair, columns 4-5, forms a block with no label.
    QTest::newRow("15: 10:30 halfway, alone") << q << 4 << 4 << 5 << "" << centre;
    // The pair for 11:00 is columns 8-9. With 10:45 (6-7) and 11:15 (10-11) the block becomes
    // 6-11.
    QTest::newRow("15: 11:00 with 10:45") << q << 6 << 6 << 11 << "11:00" << centre;
    QTest::newRow("15: 11:00 with 11:15") << q << 11 << 6 << 11 << "11:00" << centre;
    QTest::newRow("15: 20:00") << q << 80 << 78 << 83 << "20:00" << centre;
    QTest::newRow("15: the end with 20:45")
        << q << 86 << 86 << 88 << "21:00" << int(Qt::AlignRight);
    // A day that begins between full hours.
    const QString odd = QStringLiteral("10:15 12:00 15");
    // A day that begins at 10:15 labels its begin with 10:15, although that is not a full hour.
    QTest::newRow("15 from 10:15: the begin")
        << odd << 1 << 1 << 3 << "10:15" << int(Qt::AlignLeft);
    QTest::newRow("15 from 10:15: 11:00 with 10:45 and 11:15")
        << odd << 4 << 4 << 9 << "11:00" << centre;
}

void TestDayLayout::otherDaysHeader()
{
    QFETCH(QString, workDay);
    QFETCH(int, col);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(QString, label);
    QFETCH(int, align);

    TDayLayout day(dayOf(workDay));
    day.SetMasters({7});
    day.SetDate(kDay);
    int l = col, t = 0, r = col, b = 0;
    day.MergeCells(col, 0, l, t, r, b);
    QCOMPARE(QRect(QPoint(l, t), QPoint(r, b)), QRect(QPoint(left, 0), QPoint(right, 0)));
    // Every column of the block reports the same block; only its first one has the text.
    for (int c = left; c <= right; ++c) {
        int l2 = c, t2 = 0, r2 = c, b2 = 0;
        day.MergeCells(c, 0, l2, t2, r2, b2);
        QCOMPARE(l2, left);
        QCOMPARE(r2, right);
        QCOMPARE(day.TimeLabel(c), c == left ? label : QString());
    }
    QCOMPARE(int(day.TimeLabelAlignment(col)), align);
}

void TestDayLayout::mastersTime_data()
{
    QTest::addColumn<QString>("workDay");
    QTest::addColumn<bool>("works");
    QTest::addColumn<QString>("from"); // hh:mm
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("off"); // runs of the grey cells of row 2 ("first-last:1")

    const QString h = QStringLiteral("08:00 20:00 30");
    QTest::newRow("the whole day") << h << true << "08:00"
                                   << "20:00"
                                   << "";
    // On half hours, 08:00-10:00 is slots 0-3, columns 1-8. 15:30 begins slot 15 at column 31, and
    // everything from there to the end is grey.
    QTest::newRow("10:00-15:30") << h << true << "10:00"
                                 << "15:30"
                                 << "1-8:1 31-48:1";
    // 10:10 falls in slot 4, whose first column 9 turns grey too, while 15:00 begins slot 14 at
    // column 29.
    QTest::newRow("10:10-15:00, off the boundaries") << h << true << "10:10"
                                                     << "15:00"
                                                     << "1-9:1 29-48:1";
    // Hours beyond the salon's day grey nothing.
    QTest::newRow("longer than the salon's day") << h << true << "07:00"
                                                 << "21:00"
                                                 << "";
    QTest::newRow("a day off") << h << false << ""
                               << ""
                               << "1-48:1";
    // In quarters, 10:00-11:00 is slots 0-3, columns 1-8; 20:00 begins slot 40 at column 81.
    QTest::newRow("quarters, 11:00-20:00") << QStringLiteral("10:00 21:00 15") << true << "11:00"
                                           << "20:00"
                                           << "1-8:1 81-88:1";
}

void TestDayLayout::mastersTime()
{
    QFETCH(QString, workDay);
    QFETCH(bool, works);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, off);

    const auto minutes = [](const QString& hm) {
        return hm.left(2).toInt() * 60 + hm.mid(3, 2).toInt();
    };
    TDayLayout day(dayOf(workDay));
    day.SetMasters({7, 8});
    day.SetDate(kDay);
    day.SetRowHours(2,
                    works ? TWorkHours{true, minutes(from), minutes(to)} : TWorkHours{false, 0, 0});
    // The grey cells as runs, written into a copy's work marks.
    TDayLayout marks(day.WorkDay());
    marks.SetMasters({7, 8});
    marks.SetDate(kDay);
    for (int c = 1; c < day.ColCount(); ++c) {
        if (day.IsOffCell(c, 2))
            marks.CellDTID[c][2] = 1;
        QVERIFY(!day.IsOffCell(c, 3)); // another master works the whole day
    }
    QCOMPARE(runs(marks), off);
    // Column 0 and the header rows are never grey.
    QVERIFY(!day.IsOffCell(0, 2));
    QVERIFY(!day.IsOffCell(3, 1));

    // A work fits when it lies wholly in the master's time.
    if (works) {
        const QDateTime b = MakeDateTime(kDay).addSecs(minutes(from) * 60);
        const QDateTime e = MakeDateTime(kDay).addSecs(minutes(to) * 60);
        // IsWorking needs the whole span inside the master's hours; one minute earlier or later
        // fails.
        QVERIFY(day.IsWorking(2, b, e));
        QVERIFY(!day.IsWorking(2, b.addSecs(-60), e));
        QVERIFY(!day.IsWorking(2, b, e.addSecs(60)));
    } else {
        QVERIFY(!day.IsWorking(2, at(10), at(11)));
    }
    // A new date gives every master the whole day again.
    day.SetDate(kDay.addDays(1));
    const QDateTime next = MakeDateTime(kDay.addDays(1));
    QVERIFY(day.IsWorking(2, next.addSecs(day.WorkDay().BeginMin * 60),
                          next.addSecs(day.WorkDay().EndMin * 60)));
}

void TestDayLayout::newWorkEnd_data()
{
    QTest::addColumn<QString>("workDay");
    QTest::addColumn<QDateTime>("begin");
    QTest::addColumn<QDateTime>("end");
    // The master works 10:00-15:30.
    const QString h = QStringLiteral("08:00 20:00 30");
    // NewWorkEnd is shown by these rows. An hour from 10:00 gives 11:00. 15:00 is cut at the
    // master's end, 15:30. 16:00, in off time, still gets a full hour to 17:00. 19:30 is cut at
    // the day's end, 20:00.
    QTest::newRow("an hour") << h << at(10) << at(11);
    QTest::newRow("up to the master's end") << h << at(15) << at(15, 30);
    QTest::newRow("off time: an hour") << h << at(16) << at(17);
    QTest::newRow("up to the day's end") << h << at(19, 30) << at(20);
    QTest::newRow("hours: the default day") << QStringLiteral("09:00 18:00 60") << at(14) << at(15);
}

void TestDayLayout::newWorkEnd()
{
    QFETCH(QString, workDay);
    QFETCH(QDateTime, begin);
    QFETCH(QDateTime, end);
    TDayLayout day(dayOf(workDay));
    day.SetMasters({7});
    day.SetDate(kDay);
    // The master of row 2 works 10:00-15:30 in every row of the table.
    day.SetRowHours(2, {true, 10 * 60, 15 * 60 + 30});
    QCOMPARE(day.NewWorkEnd(2, begin), end);
}

VISTEMAR_TEST_MAIN(TestDayLayout, QCoreApplication)
#include "tst_daylayout.moc"
