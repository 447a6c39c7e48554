// Sizes that follow the desktop's font: design pixel sizes grown with a taller font, and the
// schedule grid's rows and columns from its font's measures, the day and the screen's room.

#include "TestEnv.h"
#include "core/FontSizes.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

class TestFontSizes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fontScaled_data();
    void fontScaled();
    void dayGrid_data();
    void dayGrid();
};

void TestFontSizes::fontScaled_data()
{
    QTest::addColumn<int>("design");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("expected");
    QTest::newRow("design font") << 16 << DesignLineHeight << 16;
    QTest::newRow("smaller font keeps the size") << 16 << 10 << 16;
    QTest::newRow("150 %, icon") << 16 << 21 << 24;
    QTest::newRow("150 %, tool bar") << 26 << 21 << 39;
    QTest::newRow("rounded to the nearest") << 26 << 15 << 28; // 27.86
    QTest::newRow("200 %, window height") << 452 << 28 << 904;
}

void TestFontSizes::fontScaled()
{
    QFETCH(int, design);
    QFETCH(int, lineHeight);
    QFETCH(int, expected);
    QCOMPARE(FontScaled(design, lineHeight), expected);
}

void TestFontSizes::dayGrid_data()
{
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("label");
    QTest::addColumn<int>("date");
    QTest::addColumn<int>("name");
    QTest::addColumn<int>("slotMin");
    QTest::addColumn<int>("timeCols");
    QTest::addColumn<int>("labelCols");
    QTest::addColumn<int>("room");
    QTest::addColumn<int>("nameCol");
    QTest::addColumn<int>("timeCol");

    // The default day (09:00-18:00, hours): 18 time columns; the first label's block is one.
    QTest::newRow("design font, 1366 screen: designed widths")
        << 14 << 35 << 70 << 88 << 60 << 18 << 1 << 1347 << 140 << 65;
    QTest::newRow("design font, no room given")
        << 14 << 35 << 70 << 88 << 60 << 18 << 1 << 0 << 140 << 65;
    QTest::newRow("150 %, 1366 screen: hours narrowed to fit")
        << 21 << 52 << 105 << 132 << 60 << 18 << 1 << 1347 << 210 << 63;
    QTest::newRow("150 %, narrow room: no narrower than a label")
        << 21 << 52 << 105 << 132 << 60 << 18 << 1 << 800 << 210 << 58;
    QTest::newRow("long name: one line when it takes at most a quarter")
        << 14 << 35 << 70 << 250 << 60 << 18 << 1 << 1347 << 256 << 60;
    QTest::newRow("longer name: a quarter, the rest wraps")
        << 14 << 35 << 70 << 400 << 60 << 18 << 1 << 1347 << 336 << 56;
    QTest::newRow("long name, narrow room: the hours keep their labels")
        << 14 << 35 << 70 << 400 << 60 << 18 << 1 << 1000 << 250 << 41;
    // Quarter-hour slots: labels every hour, the narrowest block three columns.
    QTest::newRow("quarter hours") << 14 << 35 << 70 << 88 << 15 << 72 << 3 << 1347 << 140 << 16;
    QTest::newRow("quarter hours, 150 %")
        << 21 << 52 << 105 << 132 << 15 << 72 << 3 << 1347 << 210 << 20;
    // Half-hour slots label every pair: a 150 % label needs more than the designed width.
    QTest::newRow("half hours, 150 %: the label's width wins")
        << 21 << 52 << 105 << 132 << 30 << 36 << 1 << 1347 << 210 << 58;
}

void TestFontSizes::dayGrid()
{
    TDayGridMeasures m;
    QFETCH(int, lineHeight);
    m.LineHeight = lineHeight;
    QFETCH(int, label);
    m.LabelWidth = label;
    QFETCH(int, date);
    m.DateWidth = date;
    QFETCH(int, name);
    m.NameWidth = name;
    QFETCH(int, slotMin);
    m.SlotMin = slotMin;
    QFETCH(int, timeCols);
    m.TimeCols = timeCols;
    QFETCH(int, labelCols);
    m.LabelCols = labelCols;
    QFETCH(int, room);
    m.Room = room;
    QFETCH(int, nameCol);
    QFETCH(int, timeCol);

    const TDayGridSizes s = DayGridSizes(m);
    QCOMPARE(s.HeaderRow, lineHeight);
    QCOMPARE(s.MasterRow, 3 * lineHeight);
    QCOMPARE(s.NameCol, nameCol);
    QCOMPARE(s.TimeCol, timeCol);
    // Whatever the case: every label fits its narrowest block, the date twice its column.
    QVERIFY(s.TimeCol * labelCols >= label + 2 * CellTextMargin);
    QVERIFY(s.NameCol >= 2 * date);
    // The day fits the room unless the labels forbid it.
    const int labelMin = (label + 2 * CellTextMargin + labelCols - 1) / labelCols;
    if (room > 0 && s.TimeCol > labelMin)
        QVERIFY(s.NameCol + timeCols * s.TimeCol <= room);
}

VISTEMAR_TEST_MAIN(TestFontSizes, QCoreApplication)

#include "tst_fontsizes.moc"
