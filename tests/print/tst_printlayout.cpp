// The page decisions of printing: rows split over pages without cutting one, and time labels
// that never overlap.

#include "TestEnv.h"
#include "print/PrintLayout.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;
using namespace vistemar::PrintLayout;

// Data-driven tests of SplitRows and FittingLabels. Each _data slot builds the rows, and the slot
// of the same name fetches them, compares the exact result, then checks the rule every result must
// keep.
class TestPrintLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitRows_data();
    void splitRows();
    void fittingLabels_data();
    void fittingLabels();
};

void TestPrintLayout::splitRows_data()
{
    QTest::addColumn<QVector<qreal>>("heights");
    QTest::addColumn<qreal>("available");
    QTest::addColumn<QVector<int>>("starts");

    // No rows gives no pages, not a single page starting at 0.
    QTest::newRow("no rows") << QVector<qreal>{} << 100.0 << QVector<int>{};
    QTest::newRow("all on one page") << QVector<qreal>{30, 30, 30} << 100.0 << QVector<int>{0};
    QTest::newRow("exactly full") << QVector<qreal>{25, 25, 25, 25} << 100.0 << QVector<int>{0};
    // Four rows of 25 fill 100 exactly, as the row before shows, so the fifth row of 1 starts page
    // 4.
    QTest::newRow("one over") << QVector<qreal>{25, 25, 25, 25, 1} << 100.0 << QVector<int>{0, 4};
    // Three rows of 30 use 90 and a fourth would make 120, so pages start every 3 rows and row 39
    // stands alone.
    QTest::newRow("40 equal rows, 3 a page")
        << QVector<qreal>(40, 30) << 100.0
        << QVector<int>{0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39};
    // Traced: 60+30=90, adding 20 gives 110, so a page starts at 2; 20+90=110, so at 3; 90+10=100
    // fits, a further 10 would not, so at 5.
    QTest::newRow("uneven rows") << QVector<qreal>{60, 30, 20, 90, 10, 10} << 100.0
                                 << QVector<int>{0, 2, 3, 5};
    // The 150 row starts a page after row 0 and the next row starts another, so an oversized row
    // shares no page.
    QTest::newRow("a row taller than a page stands alone")
        << QVector<qreal>{10, 150, 10} << 100.0 << QVector<int>{0, 1, 2};
    QTest::newRow("a tall first row") << QVector<qreal>{150, 10} << 100.0 << QVector<int>{0, 1};
}

void TestPrintLayout::splitRows()
{
    QFETCH(QVector<qreal>, heights);
    QFETCH(qreal, available);
    QFETCH(QVector<int>, starts);
    const QVector<int> got = SplitRows(heights, available);
    QCOMPARE(got, starts);
    // Every page holds whole rows within the page, except a row too tall for any page.
    for (int i = 0; i < got.size(); ++i) {
        // A page ends where the next begins, and the last one at the row count.
        const int end = i + 1 < got.size() ? got.at(i + 1) : int(heights.size());
        qreal used = 0;
        for (int r = got.at(i); r < end; ++r)
            used += heights.at(r);
        // A page may overflow only when it holds a single row.
        QVERIFY(used <= available || end - got.at(i) == 1);
    }
}

void TestPrintLayout::fittingLabels_data()
{
    QTest::addColumn<QVector<qreal>>("centers");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QVector<int>>("shown");
    QTest::addColumn<QVector<qreal>>("lefts");

    // Labels 20 wide, kept 4 apart, inside 0 .. 200.
    QTest::newRow("room for all") << QVector<qreal>{20, 60, 100, 140} << 20.0
                                  << QVector<int>{0, 1, 2, 3} << QVector<qreal>{10, 50, 90, 130};
    // Left edges would be 10, 25, 40, 55 and 70; each must reach the previous kept left plus 24,
    // so 25 falls short of 34 and 55 of 64, leaving labels 0, 2 and 4.
    QTest::newRow("every other one") << QVector<qreal>{20, 35, 50, 65, 80} << 20.0
                                     << QVector<int>{0, 2, 4} << QVector<qreal>{10, 40, 70};
    // Centre 5 would start at -5 and centre 195 would end at 205, so their lefts are clamped to 0
    // and 180.
    QTest::newRow("moved inside the line at both ends")
        << QVector<qreal>{5, 100, 195} << 20.0 << QVector<int>{0, 1, 2}
        << QVector<qreal>{0, 90, 180};
    // Centre 195 is clamped to left 180, below 160 + 24 = 184, so the second label is dropped, not
    // the first.
    QTest::newRow("an end label moved onto its neighbour is left out")
        << QVector<qreal>{170, 195} << 20.0 << QVector<int>{0} << QVector<qreal>{160};
    QTest::newRow("nothing") << QVector<qreal>{} << 20.0 << QVector<int>{} << QVector<qreal>{};
}

void TestPrintLayout::fittingLabels()
{
    QFETCH(QVector<qreal>, centers);
    QFETCH(qreal, width);
    QFETCH(QVector<int>, shown);
    QFETCH(QVector<qreal>, lefts);
    const QVector<TPlacedLabel> got =
        FittingLabels(centers, QVector<qreal>(centers.size(), width), 4, 0, 200);
    QVector<int> indexes;
    QVector<qreal> placed;
    for (const TPlacedLabel& label : got) {
        indexes << label.Index;
        placed << label.Left;
    }
    QCOMPARE(indexes, shown);
    QCOMPARE(placed, lefts);
    // For every data row, kept labels come in order and at least width + 4 apart.
    for (int i = 1; i < got.size(); ++i)
        QVERIFY(got.at(i).Left >= got.at(i - 1).Left + width + 4);
}

VISTEMAR_TEST_MAIN(TestPrintLayout, QCoreApplication)
#include "tst_printlayout.moc"
