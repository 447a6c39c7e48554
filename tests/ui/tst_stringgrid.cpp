// The self-painting string grid: scrolling with fixed cells, keyboard and mouse, border
// dragging, grouped updates, the in-place editor.

#include "TestEnv.h"
#include "gridtestutil.h"
#include "ui/stringgrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

using namespace vistemar;
using namespace gridtest;

namespace {

// 10 columns of 50 pixels, 20 rows of 20 pixels, one fixed column and row.
void setUp(TStringGrid& AGrid)
{
    AGrid.SetDefaultColWidth(50);
    AGrid.SetDefaultRowHeight(20);
    AGrid.SetColCount(10);
    AGrid.SetRowCount(20);
    // Each cell holds the text "column:row", so column 2, row 3 reads "2:3"; later checks compare
    // against these texts, and the editor opens on "2:2".
    for (int c = 0; c < 10; ++c)
        for (int r = 0; r < 20; ++r)
            AGrid.SetCells(c, r, QStringLiteral("%1:%2").arg(c).arg(r));
}

} // namespace

// Each slot with a _data twin runs once per row of that table, with the row's values fetched by
// name; the other slots run once.
class TestStringGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedCellsStayWhileScrolling_data();
    void fixedCellsStayWhileScrolling();
    void keysMoveTheCurrentCell_data();
    void keysMoveTheCurrentCell();
    void dragBordersResize_data();
    void dragBordersResize();
    void clicksOnCells_data();
    void clicksOnCells();
    void pointerShowsBordersAndOwnersCursor();
    void updateGroupsRepaints();
    void editorStoresOrDrops_data();
    void editorStoresOrDrops();
    void countsKeepTextsAndCurrentCell();
};

void TestStringGrid::fixedCellsStayWhileScrolling_data()
{
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<int>("hValue"); // scroll bar values
    QTest::addColumn<int>("vValue");
    QTest::addColumn<int>("leftCol");
    QTest::addColumn<int>("topRow");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QPoint>("cell");

    QTest::newRow("not scrolled") << true << 0 << 0 << 1 << 1 << QPoint(60, 30) << QPoint(1, 1);
    // With goSmoothScroll the scroll values are pixels: 25 leaves column 1 partly shown, so
    // LeftCol stays 1, while 30 passes the 20 pixels of row 1, so TopRow is 2.
    QTest::newRow("pixels: fixed corner")
        << true << 25 << 30 << 1 << 2 << QPoint(10, 10) << QPoint(0, 0);
    QTest::newRow("pixels: fixed column, scrolled row")
        << true << 25 << 30 << 1 << 2 << QPoint(10, 30) << QPoint(0, 3);
    QTest::newRow("pixels: fixed row, scrolled column")
        << true << 25 << 30 << 1 << 2 << QPoint(60, 10) << QPoint(1, 0);
    // Traced in pixels: x 80 is 30 past the fixed column, plus 25 scrolled gives 55, which is
    // column 2 (columns start at 0, 50, 100). y 30 is 10 below the fixed row, plus 30 gives 40,
    // which is row 3.
    QTest::newRow("pixels: scrolled cell")
        << true << 25 << 30 << 1 << 2 << QPoint(80, 30) << QPoint(2, 3);
    // Without smooth scrolling a value counts whole cells past the fixed ones: 2 and 3 give
    // LeftCol 1+2=3 and TopRow 1+3=4. The first scrolled pixel (60,30) is therefore cell (3,4).
    QTest::newRow("whole cells: scrolled cell")
        << false << 2 << 3 << 3 << 4 << QPoint(60, 30) << QPoint(3, 4);
    // (49,19) is the last pixel of the 50 by 20 fixed corner, so it stays cell (0,0) however far
    // the grid scrolls.
    QTest::newRow("whole cells: fixed column")
        << false << 2 << 3 << 3 << 4 << QPoint(49, 19) << QPoint(0, 0);
    // x -1 lies left of every column and yields column -1, while the row is still found from y.
    QTest::newRow("beside the cells")
        << true << 0 << 0 << 1 << 1 << QPoint(-1, 30) << QPoint(-1, 1);
}

void TestStringGrid::fixedCellsStayWhileScrolling()
{
    QFETCH(bool, smooth);
    QFETCH(int, hValue);
    QFETCH(int, vValue);
    QFETCH(int, leftCol);
    QFETCH(int, topRow);
    QFETCH(QPoint, point);
    QFETCH(QPoint, cell);

    TStringGrid grid;
    setUp(grid);
    // Removing goSmoothScroll from the defaults makes the scroll bars count whole cells instead of
    // pixels.
    grid.SetOptions(smooth ? DefaultGridOptions
                           : DefaultGridOptions & ~TGridOptions(goSmoothScroll));
    QVERIFY(showGrid(grid));
    // Taken before scrolling, so the fixed corner can be compared pixel for pixel afterwards.
    const QImage before = render(grid);
    grid.horizontalScrollBar()->setValue(hValue);
    grid.verticalScrollBar()->setValue(vValue);
    QCOMPARE(grid.LeftCol(), leftCol);
    QCOMPARE(grid.TopRow(), topRow);
    // MouseCoord turns a viewport point into a cell, taking both the fixed cells and the scroll
    // offset into account.
    QCOMPARE(grid.MouseCoord(point.x(), point.y()), (TGridCoord{cell.x(), cell.y()}));

    // The fixed corner shows the same picture; the scrolled cells move.
    const QImage after = render(grid);
    QCOMPARE(after.copy(0, 0, 50, 20), before.copy(0, 0, 50, 20));
    // Only a scrolled grid must change the area past the fixed cells; an unscrolled grid would
    // render it the same.
    if (hValue != 0 || vValue != 0)
        QVERIFY(after.copy(50, 20, 100, 100) != before.copy(50, 20, 100, 100));
}

void TestStringGrid::keysMoveTheCurrentCell_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("expected");
    QTest::addColumn<QRect>("selection"); // in cells

    const int none = Qt::NoModifier;
    QTest::newRow("right") << QPoint(1, 2) << int(Qt::Key_Right) << none << QPoint(2, 2)
                           << QRect(2, 2, 1, 1);
    // OnSelectCell in this test refuses column 4, so Right from column 3 passes over it and lands
    // on 5.
    QTest::newRow("right skips the refused column 4")
        << QPoint(3, 2) << int(Qt::Key_Right) << none << QPoint(5, 2) << QRect(5, 2, 1, 1);
    QTest::newRow("left stops at the first column")
        << QPoint(1, 2) << int(Qt::Key_Left) << none << QPoint(1, 2) << QRect(1, 2, 1, 1);
    // Row 0 is fixed, so Up from row 1 has nowhere to go and the current cell stays.
    QTest::newRow("up stops below the fixed row")
        << QPoint(2, 1) << int(Qt::Key_Up) << none << QPoint(2, 1) << QRect(2, 1, 1, 1);
    // End goes to the last column, 9, and keeps the row.
    QTest::newRow("end") << QPoint(2, 3) << int(Qt::Key_End) << none << QPoint(9, 3)
                         << QRect(9, 3, 1, 1);
    // Ctrl+Home goes to the first cell past the fixed column and row.
    QTest::newRow("ctrl+home") << QPoint(6, 7) << int(Qt::Key_Home) << int(Qt::ControlModifier)
                               << QPoint(1, 1) << QRect(1, 1, 1, 1);
    // Shift+Down keeps the anchor at (6,7), so the selection is one column wide and two rows tall:
    // QRect(6,7,1,2).
    QTest::newRow("shift extends the selection")
        << QPoint(6, 7) << int(Qt::Key_Down) << int(Qt::ShiftModifier) << QPoint(6, 8)
        << QRect(6, 7, 1, 2);
}

void TestStringGrid::keysMoveTheCurrentCell()
{
    QFETCH(QPoint, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPoint, expected);
    QFETCH(QRect, selection);

    TStringGrid grid;
    setUp(grid);
    // The refusal is set before any move, so the starting SetCol and SetRow below also go through
    // it.
    grid.OnSelectCell = [](TStringGrid*, int ACol, int, bool& CanSelect) { CanSelect = ACol != 4; };
    int notified = 0;
    grid.OnSelection = [&](TStringGrid*, int, int) { ++notified; };
    grid.SetCol(start.x());
    grid.SetRow(start.y());
    // The starting SetCol and SetRow may already have notified; the count restarts so that only
    // the key is measured.
    notified = 0;
    QTest::keyClick(&grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QPoint(grid.Col(), grid.Row()), expected);
    const TGridRect sel = grid.Selection();
    // The selection includes its Right and Bottom cells, so the two-point QRect gives a width of
    // Right-Left+1.
    QCOMPARE(QRect(QPoint(sel.Left, sel.Top), QPoint(sel.Right, sel.Bottom)), selection);
    // A key that leaves the current cell where it was must notify nothing, and a move must notify
    // exactly once.
    QCOMPARE(notified, expected == start ? 0 : 1);
}

void TestStringGrid::dragBordersResize_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("column");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");

    const int colSizing = int(goColSizing);
    // Column 2's right border dragged 30 pixels to the right: 50+30=80.
    QTest::newRow("column, wider") << colSizing << true << 2 << 30 << 80;
    // Dragging 70 to the left would give -20, but the width stops at 0.
    QTest::newRow("column, to nothing") << colSizing << true << 2 << -70 << 0;
    // Without goColSizing the drag changes nothing, and the width stays at its default of 50.
    QTest::newRow("column without goColSizing") << 0 << true << 2 << 30 << 50;
    // The fixed column needs goFixedColSizing as well as goColSizing before it can be sized.
    QTest::newRow("fixed column without goFixedColSizing") << colSizing << true << 0 << 30 << 50;
    QTest::newRow("fixed column with goFixedColSizing")
        << int(goColSizing | goFixedColSizing) << true << 0 << 30 << 80;
    // Row 3's border dragged 12 pixels down: 20+12=32.
    QTest::newRow("row") << int(goRowSizing) << false << 3 << 12 << 32;
    QTest::newRow("row without goRowSizing") << colSizing << false << 3 << 12 << 20;
}

void TestStringGrid::dragBordersResize()
{
    QFETCH(int, options);
    QFETCH(bool, column);
    QFETCH(int, index);
    QFETCH(int, delta);
    QFETCH(int, expected);

    TStringGrid grid;
    setUp(grid);
    // The options of the row are added to the defaults rather than replacing them.
    grid.SetOptions(DefaultGridOptions | TGridOptions::fromInt(options));
    QList<int> sizing;
    int sized = 0;
    grid.OnHeaderSizing = [&](TStringGrid*, bool IsColumn, int AIndex, int ASize) {
        QCOMPARE(IsColumn, column);
        QCOMPARE(AIndex, index);
        sizing << ASize;
    };
    grid.OnHeaderSized = [&](TStringGrid*, bool, int) { ++sized; };
    QVERIFY(showGrid(grid, {400, 300}));

    QWidget* vp = grid.viewport();
    const QPoint from = column ? colBorder(grid, index) : rowBorder(grid, index);
    const QPoint to = from + (column ? QPoint(delta, 0) : QPoint(0, delta));
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QTest::mouseMove(vp, to);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);

    QCOMPARE(column ? grid.ColWidths(index) : grid.RowHeights(index), expected);
    // A case counts as resized when the size has left its default, 50 for a column or 20 for a
    // row. In that case OnHeaderSizing saw the final size once and OnHeaderSized fired once;
    // otherwise neither fired.
    const bool resized = expected != (column ? 50 : 20);
    QCOMPARE(sizing, resized ? QList<int>{expected} : QList<int>{});
    QCOMPARE(sized, resized ? 1 : 0);
}

void TestStringGrid::clicksOnCells_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("headerClick");
    QTest::addColumn<bool>("isColumn");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("current");

    // (130,10) is in fixed row 0, and x 130 falls in column 2 (pixels 100 to 149), so this is a
    // click on column header 2. The current cell stays at its start, (1,1).
    QTest::newRow("fixed row") << QPoint(130, 10) << true << true << 2 << QPoint(1, 1);
    // (20,70) is in fixed column 0, and y 70 falls in row 3 (pixels 60 to 79), so this is a click
    // on row header 3.
    QTest::newRow("fixed column") << QPoint(20, 70) << true << false << 3 << QPoint(1, 1);
    // The fixed corner reports a column header click with index 0.
    QTest::newRow("fixed corner") << QPoint(20, 10) << true << true << 0 << QPoint(1, 1);
    // x 149 is on column 2's right border. With goColSizing the press goes to the border, so there
    // is no header click and the current cell does not move.
    QTest::newRow("column border") << QPoint(149, 10) << false << false << 0 << QPoint(1, 1);
    // (130,70) is cell (2,3), and clicking it makes it current.
    QTest::newRow("cell") << QPoint(130, 70) << false << false << 0 << QPoint(2, 3);
}

void TestStringGrid::clicksOnCells()
{
    QFETCH(QPoint, point);
    QFETCH(bool, headerClick);
    QFETCH(bool, isColumn);
    QFETCH(int, index);
    QFETCH(QPoint, current);

    TStringGrid grid;
    setUp(grid);
    grid.SetOptions(DefaultGridOptions | goColSizing);
    QList<QPair<bool, int>> clicks;
    grid.OnHeaderClick = [&](TStringGrid*, bool IsColumn, int Index) {
        clicks.append({IsColumn, Index});
    };
    int doubleClicks = 0;
    grid.OnDblClick = [&](TStringGrid*) { ++doubleClicks; };
    QVERIFY(showGrid(grid, {400, 300}));

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, point);
    using Clicks = QList<QPair<bool, int>>;
    const Clicks expected = headerClick ? Clicks{{isColumn, index}} : Clicks{};
    QCOMPARE(clicks, expected);
    QCOMPARE(QPoint(grid.Col(), grid.Row()), current);
    // A single click must not be counted as a double click.
    QCOMPARE(doubleClicks, 0);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, point); // as a real mouse does
    QCOMPARE(doubleClicks, 1);
}

// Over a draggable border the grid shows a sizing cursor; elsewhere the cursor the owner
// gave the grid, and the owner sees every move in client coordinates.
void TestStringGrid::pointerShowsBordersAndOwnersCursor()
{
    TStringGrid grid;
    setUp(grid);
    grid.SetOptions(DefaultGridOptions | goColSizing);
    grid.setCursor(Qt::PointingHandCursor);
    QList<QPoint> moves;
    grid.OnMouseMove = [&](TStringGrid*, Qt::KeyboardModifiers, int X, int Y) {
        moves << QPoint(X, Y);
    };
    QVERIFY(showGrid(grid, {400, 300}));
    QWidget* vp = grid.viewport();

    // Because goColSizing is set, the border of column 2 shows the horizontal split cursor.
    hover(vp, colBorder(grid, 2));
    QCOMPARE(vp->cursor().shape(), Qt::SplitHCursor);
    hover(vp, cellCenter(grid, 3, 3));
    QCOMPARE(vp->cursor().shape(), Qt::PointingHandCursor);
    // OnMouseMove gets viewport coordinates, so the last move equals the hovered point and maps
    // back to cell (3,3).
    QCOMPARE(moves.last(), cellCenter(grid, 3, 3));
    QCOMPARE(grid.MouseCoord(moves.last().x(), moves.last().y()), (TGridCoord{3, 3}));
}

void TestStringGrid::updateGroupsRepaints()
{
    TStringGrid grid;
    setUp(grid);
    QVERIFY(showGrid(grid));
    // Processing events flushes the paints left over from showing the grid before the count is
    // reset.
    PaintLog log(grid.viewport());
    QApplication::processEvents();
    log.reset();

    grid.BeginUpdate();
    // The groups nest: the first EndUpdate closes only the inner one, so nothing may be painted
    // until the outer one closes.
    grid.BeginUpdate();
    grid.SetCells(1, 1, QStringLiteral("a"));
    grid.SetColWidths(2, 70);
    grid.SetRowCount(40);
    grid.EndUpdate();
    // This change comes after the inner EndUpdate but still falls inside the outer group.
    grid.SetCells(2, 2, QStringLiteral("b"));
    QApplication::processEvents();
    QCOMPARE(log.count, 0);

    grid.EndUpdate();
    QApplication::processEvents();
    // Closing the outer group gives exactly one paint, and it covers the whole viewport.
    QCOMPARE(log.count, 1);
    QVERIFY(log.coversWidget());
    // The scroll range was recomputed at the end: the last row can be scrolled into view.
    grid.SetTopRow(39);
    QVERIFY(grid.TopRow() > 20);
}

void TestStringGrid::editorStoresOrDrops_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("row");

    // Enter stores the typed text and leaves the current row at 2.
    QTest::newRow("enter stores") << int(Qt::Key_Return) << QStringLiteral("new") << 2;
    // Escape keeps the old text "2:2" and writes nothing through OnSetEditText.
    QTest::newRow("escape drops") << int(Qt::Key_Escape) << QStringLiteral("2:2") << 2;
    // Down stores the text and then moves the current cell to row 3.
    QTest::newRow("down stores and moves") << int(Qt::Key_Down) << QStringLiteral("new") << 3;
}

void TestStringGrid::editorStoresOrDrops()
{
    QFETCH(int, key);
    QFETCH(QString, stored);
    QFETCH(int, row);

    TStringGrid grid;
    setUp(grid);
    grid.SetOptions(DefaultGridOptions | goEditing);
    QStringList written;
    grid.OnSetEditText = [&](TStringGrid*, int ACol, int ARow, const QString& Value) {
        written << QStringLiteral("%1,%2=%3").arg(ACol).arg(ARow).arg(Value);
    };
    QVERIFY(showGrid(grid, {400, 300}, true));
    grid.SetCol(2);
    grid.SetRow(2);

    // F2 opens the editor on the current cell (2,2), with that cell's text.
    QTest::keyClick(&grid, Qt::Key_F2);
    QVERIFY(grid.EditorMode());
    QCOMPARE(grid.Editor()->text(), QStringLiteral("2:2"));
    // Cell (2,2) starts at x 2*50=100 and y 2*20=40. A width of 49 and a height of 19 leave out
    // the one-pixel grid line.
    QCOMPARE(grid.Editor()->geometry(), QRect(100, 40, 49, 19)); // inside the grid lines
    QTest::keyClicks(grid.Editor(), QStringLiteral("new"));      // replaces the selected text
    QTest::keyClick(grid.Editor(), Qt::Key(key));

    QVERIFY(!grid.EditorMode());
    QCOMPARE(grid.Cells(2, 2), stored);
    // OnSetEditText fires only when the editor's text is stored, and then once for that cell.
    QCOMPARE(written, stored == QStringLiteral("new") ? QStringList{QStringLiteral("2,2=new")}
                                                      : QStringList{});
    QCOMPARE(grid.Row(), row);
}

void TestStringGrid::countsKeepTextsAndCurrentCell()
{
    TStringGrid grid;
    setUp(grid);
    grid.SetCol(8);
    grid.SetRow(15);
    // Shrinking to 5 by 4 moves the current cell from (8,15) to the last cell left, (4,3). The
    // texts of the cells that remain are kept.
    grid.SetColCount(5);
    grid.SetRowCount(4);
    QCOMPARE(grid.Cells(4, 3), QStringLiteral("4:3"));
    // A cell outside the current counts reads as an empty string.
    QCOMPARE(grid.Cells(8, 15), QString());
    QCOMPARE(QPoint(grid.Col(), grid.Row()), QPoint(4, 3));

    grid.SetFixedRows(2);
    // Clear leaves only the fixed cells, 2 rows and 1 column, with no current cell (Col is -1) and
    // no texts.
    grid.Clear();
    QCOMPARE(grid.RowCount(), 2);
    QCOMPARE(grid.ColCount(), 1);
    QCOMPARE(grid.Cells(0, 0), QString());
    QCOMPARE(grid.Col(), -1);
    grid.SetColCount(3);
    grid.SetRowCount(5);
    QCOMPARE(grid.FixedRows(), 2);
    // When cells come back, the first cell past the fixed column and the two fixed rows, (1,2),
    // becomes current.
    QCOMPARE(QPoint(grid.Col(), grid.Row()), QPoint(1, 2));
    // Cells added after Clear start with empty texts.
    QCOMPARE(grid.Cells(2, 4), QString());
}

VISTEMAR_TEST_MAIN(TestStringGrid, QApplication)
#include "tst_stringgrid.moc"
