// The merged-cell grid: blocks given by the owner's merge rule are read, written, edited,
// navigated and painted as single cells.

#include "TestEnv.h"
#include "gridtestutil.h"
#include "ui/mcgrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <stdexcept>
#include <vector>

using namespace vistemar;
using namespace gridtest;

namespace {

// Blocks as an owner keeps them; the merge handler answers from the list and counts calls.
struct Blocks
{
    // Takes the block list by value and moves it in; the handler answers from this list, so
    // changing list later changes its answers.
    explicit Blocks(std::vector<TGridRect> AList)
        : list(std::move(AList))
    {}
    // The handler captures this, so the Blocks object must outlive every use of the grid's
    // handler. For a cell inside a listed block it writes that block's bounds; for any other cell
    // it leaves the four bounds as the grid passed them in, which GetMergeRect reports as no
    // block.
    void attach(TMCStringGrid& AGrid)
    {
        AGrid.OnMergeCells = [this](TMCStringGrid*, int ACol, int ARow, int& ALeft, int& ATop,
                                    int& ARight, int& ABottom) {
            // Counted before the lookup, so queries for cells outside every block count too;
            // behavesAsPlainGrid needs this count to stay 0.
            ++calls;
            // The first listed block containing the cell wins, so with overlapping blocks the
            // order of the list decides.
            for (const TGridRect& block : list) {
                if (block.Contains(ACol, ARow)) {
                    ALeft = block.Left;
                    ATop = block.Top;
                    ARight = block.Right;
                    ABottom = block.Bottom;
                    return;
                }
            }
        };
    }

    // Inclusive bounds as Left, Top, Right, Bottom, matched with Contains.
    std::vector<TGridRect> list;
    // How many times the grid has asked the merge rule.
    int calls = 0;
};

// A fixed column of 50 pixels and columns of 40, rows of 24 pixels, one fixed row; every
// cell's text names it ("c3r2"). Spanning is on.
void setUp(TStringGrid& AGrid, int ACols = 8, int ARows = 6)
{
    AGrid.SetDefaultColWidth(40);
    AGrid.SetDefaultRowHeight(24);
    AGrid.SetColCount(ACols);
    AGrid.SetRowCount(ARows);
    // Column 0 is widened after the counts are set, so it is 50 pixels while the others stay at
    // 40; with 8 columns the grid is 50 + 7 * 40 = 330 pixels wide.
    AGrid.SetColWidths(0, 50);
    // Without goColSpanning a TMCStringGrid does not consult OnMergeCells; tests clear it to get
    // plain-grid behaviour.
    AGrid.SetOptions(DefaultGridOptions | goColSpanning);
    // Texts are written before any merge handler is attached, so every cell keeps its own text
    // even where a block later covers it.
    for (int c = 0; c < ACols; ++c)
        for (int r = 0; r < ARows; ++r)
            AGrid.SetCells(c, r, QStringLiteral("c%1r%2").arg(c).arg(r));
}

// Paints as the day schedule does: busy cells green with white text, texts wrapped and
// inset by 3 pixels; the grid's own text painting never runs.
TDrawCellTextEvent busyPainter(std::function<bool(int, int)> ABusy)
{
    // The predicate is captured by value, so the returned handler keeps working after the caller's
    // lambda is gone.
    return [ABusy](TMCStringGrid* Sender, int ACol, int ARow, const QRect& ARect, TGridDrawState,
                   QString AText, bool& Handled) {
        TGridCanvas& canvas = Sender->Canvas();
        // Busy cells get a green fill and a white font before the text is drawn; other cells keep
        // the canvas's current brush and font colour.
        if (ABusy(ACol, ARow)) {
            canvas.BrushColor = QColor(0, 128, 0);
            canvas.FillRect(ARect);
            canvas.FontColor = Qt::white;
        }
        // The wrapping settings go into the local style that is passed to TextRect.
        TTextStyle style = canvas.TextStyle;
        style.SingleLine = false;
        style.WordBreak = true;
        // The text origin is 3 pixels in from the rect's top-left corner; for a cell that heads a
        // block, ARect is the whole block, as coveredColumnsAreNotPaintedAgain checks.
        canvas.TextRect(ARect, ARect.left() + 3, ARect.top() + 3, AText, style);
        // Handled keeps the grid from painting the text again, so only this painting shows.
        Handled = true;
    };
}

// True when every pixel equals the top-left one; an image with no pixels also counts as uniform,
// since the loops never run.
bool isUniform(const QImage& AImage)
{
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (AImage.pixel(x, y) != AImage.pixel(0, 0))
                return false;
    return true;
}

// Packs bounds in Left, Top, Right, Bottom order so data rows can carry and compare them as one
// value.
QList<int> bounds(int ALeft, int ATop, int ARight, int ABottom)
{
    return {ALeft, ATop, ARight, ABottom};
}

} // namespace

// Each slot builds its own grid, so the tests share no state; each data-driven slot takes its rows
// from the matching _data function.
class TestMCGrid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void behavesAsPlainGrid_data();
    void behavesAsPlainGrid();
    void mergeRectIsNormalised_data();
    void mergeRectIsNormalised();
    void textsAreReadFromTheTopLeftCell();
    void failingHandlerReleasesTheLock();
    void editorWorksOnTheWholeBlock();
    void arrowKeysLeaveBlocks_data();
    void arrowKeysLeaveBlocks();
    void blockLooksLikeOneCell_data();
    void blockLooksLikeOneCell();
    void coveredColumnsAreNotPaintedAgain_data();
    void coveredColumnsAreNotPaintedAgain();
    void drawHandlerDecidesTextPainting();
    void minimumSizesAtMouseRelease_data();
    void minimumSizesAtMouseRelease();
    void wholeGridRepaints_data();
    void wholeGridRepaints();
    void mergeQueriesPerPaintedCell();
};

// Two ways to make the merged grid act as a plain one: a handler with spanning off, or spanning on
// with no handler.
void TestMCGrid::behavesAsPlainGrid_data()
{
    QTest::addColumn<bool>("spanning");
    QTest::addColumn<bool>("handler");

    QTest::newRow("spanning off") << false << true;
    QTest::newRow("no handler") << true << false;
}

// A plain TStringGrid and a TMCStringGrid are built the same way; text, cell rects, rendering,
// arrow keys and the editor must all match, and the handler must never be asked.
void TestMCGrid::behavesAsPlainGrid()
{
    QFETCH(bool, spanning);
    QFETCH(bool, handler);

    TStringGrid plain;
    setUp(plain);
    plain.SetOptions(DefaultGridOptions | goEditing);
    TMCStringGrid grid;
    setUp(grid);
    // TGridOption(0) adds no flag, so the spanning value alone decides whether goColSpanning is
    // set.
    grid.SetOptions(DefaultGridOptions | goEditing | (spanning ? goColSpanning : TGridOption(0)));
    // The block over columns 3 to 6 of row 2 surrounds the current cell (4, 2), so any use of the
    // handler would change the results.
    Blocks blocks({{3, 2, 6, 2}});
    if (handler)
        blocks.attach(grid);
    // Both grids get the same current cell before showing, so their rendered images include the
    // same highlight.
    for (TStringGrid* g : {static_cast<TStringGrid*>(&plain), static_cast<TStringGrid*>(&grid)}) {
        g->SetCol(4);
        g->SetRow(2);
        QVERIFY(showGrid(*g));
    }

    int left, top, right, bottom;
    // False even though (4, 2) lies inside the listed block.
    QVERIFY(!grid.GetMergeRect(4, 2, left, top, right, bottom));
    QCOMPARE(grid.Cells(5, 2), QStringLiteral("c5r2"));
    QCOMPARE(grid.CellRect(4, 2), plain.CellRect(4, 2));
    QCOMPARE(render(grid), render(plain));

    // Moves one column; with the block in force it would have jumped past column 6.
    QTest::keyClick(&grid, Qt::Key_Right);
    QCOMPARE(grid.Col(), 5);

    grid.SetCol(4);
    grid.SetEditorMode(true);
    QCOMPARE(grid.Editor()->text(), QStringLiteral("c4r2"));
    const QRect cell = plain.CellRect(4, 2);
    // The editor covers the cell less one pixel at the right and bottom, where the grid lines run.
    QCOMPARE(grid.Editor()->geometry(),
             QRect(cell.left(), cell.top(), cell.width() - 1, cell.height() - 1));
    grid.Editor()->setText(QStringLiteral("new"));
    // Leaving editor mode writes the editor's text back to the current cell only; its neighbour
    // keeps its own text.
    grid.SetEditorMode(false);
    QCOMPARE(grid.Cells(4, 2), QStringLiteral("new"));
    QCOMPARE(grid.Cells(3, 2), QStringLiteral("c3r2"));

    QCOMPARE(blocks.calls, 0);
}

// Each row gives the bounds the handler writes for cell (4, 2), whether GetMergeRect reports a
// block, and the bounds it must return.
void TestMCGrid::mergeRectIsNormalised_data()
{
    QTest::addColumn<QList<int>>("answer"); // what the handler returns for cell (4, 2)
    QTest::addColumn<bool>("merged");
    QTest::addColumn<QList<int>>("expected");

    // A block over columns 3 to 6 and rows 2 to 3 of the 8 x 6 grid.
    const QList<int> block = bounds(3, 2, 6, 3);
    QTest::newRow("in order") << block << true << block;
    // Reversed bounds are put back in order: (6, 2, 3, 3) becomes (3, 2, 6, 3).
    QTest::newRow("columns reversed") << bounds(6, 2, 3, 3) << true << block;
    QTest::newRow("rows reversed") << bounds(3, 3, 6, 2) << true << block;
    QTest::newRow("both reversed") << bounds(6, 3, 3, 2) << true << block;
    // A block of one cell is no merge.
    QTest::newRow("the cell itself") << bounds(4, 2, 4, 2) << false << bounds(4, 2, 4, 2);
    // Bounds are clamped to the grid: with 8 columns and 6 rows, (-5, -1, 100, 100) becomes (0, 0,
    // 7, 5).
    QTest::newRow("beyond the grid") << bounds(-5, -1, 100, 100) << true << bounds(0, 0, 7, 5);
    // A rect that does not contain the asked cell is discarded, and the cell stands alone.
    QTest::newRow("missing the cell") << bounds(6, 2, 7, 2) << false << bounds(4, 2, 4, 2);
}

// The handler records what the grid pre-filled before it writes the row's answer.
void TestMCGrid::mergeRectIsNormalised()
{
    QFETCH(QList<int>, answer);
    QFETCH(bool, merged);
    QFETCH(QList<int>, expected);

    TMCStringGrid grid;
    setUp(grid);
    QList<int> preset;
    grid.OnMergeCells = [&](TMCStringGrid*, int, int, int& ALeft, int& ATop, int& ARight,
                            int& ABottom) {
        preset = bounds(ALeft, ATop, ARight, ABottom);
        ALeft = answer[0];
        ATop = answer[1];
        ARight = answer[2];
        ABottom = answer[3];
    };
    // Sentinels of -9 show that GetMergeRect overwrites all four outputs, merged or not.
    int left = -9, top = -9, right = -9, bottom = -9;
    QCOMPARE(grid.GetMergeRect(4, 2, left, top, right, bottom), merged);
    // The grid pre-fills the outputs with the asked cell, so a handler that writes nothing means
    // no block.
    QCOMPARE(preset, bounds(4, 2, 4, 2));
    QCOMPARE(bounds(left, top, right, bottom), expected);
    // Reading a merged cell gives its block's top-left text; for the beyond-the-grid row that is
    // the text of cell (0, 0), c0r0.
    QCOMPARE(grid.Cells(4, 2), merged ? grid.Cells(expected[0], expected[1]) : u"c4r2"_qs);
}

void TestMCGrid::textsAreReadFromTheTopLeftCell()
{
    TMCStringGrid grid;
    setUp(grid);
    QStringList seen;
    QList<int> locks;
    // The handler reads Cells itself and, on its first call, asks about another cell, so the grid
    // is entered again while already merging.
    grid.OnMergeCells = [&](TMCStringGrid* Sender, int ACol, int ARow, int& ALeft, int&,
                            int& ARight, int&) {
        // Here Cells gives the asked cell's own text, c5r2 and not c3r2: while the lock is held
        // the grid reads without merging.
        seen << Sender->Cells(ACol, ARow);
        // MergeLock counts nested handler calls: 1 on the outer call, 2 on the nested one.
        locks << Sender->MergeLock();
        if (ARow == 2 && ACol >= 3 && ACol <= 6) {
            ALeft = 3;
            ARight = 6;
        }
        // Only the first call nests, so the handler recurses just one level.
        if (locks.size() == 1) { // a rule that asks about another cell
            int left, top, right, bottom;
            Sender->GetMergeRect(4, 2, left, top, right, bottom);
        }
    };
    // One read of (5, 2) gives the block's top-left text and makes exactly two handler calls.
    QCOMPARE(grid.Cells(5, 2), QStringLiteral("c3r2"));
    QCOMPARE(seen, (QStringList{QStringLiteral("c5r2"), QStringLiteral("c4r2")}));
    QCOMPARE(locks, (QList<int>{1, 2}));
    // The lock is back to 0 once the outer call returns.
    QCOMPARE(grid.MergeLock(), 0);

    for (int c = 3; c <= 6; ++c)
        QCOMPARE(grid.Cells(c, 2), QStringLiteral("c3r2"));
    // Cells to the left, to the right and below keep their own texts; the block is one row high.
    QCOMPARE(grid.Cells(2, 2), QStringLiteral("c2r2"));
    QCOMPARE(grid.Cells(7, 2), QStringLiteral("c7r2"));
    QCOMPARE(grid.Cells(4, 3), QStringLiteral("c4r3"));
}

void TestMCGrid::failingHandlerReleasesTheLock()
{
    TMCStringGrid grid;
    setUp(grid);
    bool fail = true;
    grid.OnMergeCells = [&](TMCStringGrid*, int ACol, int ARow, int& ALeft, int&, int& ARight,
                            int&) {
        if (fail)
            throw std::runtime_error("merge rule failed");
        if (ARow == 2 && ACol >= 3 && ACol <= 6) {
            ALeft = 3;
            ARight = 6;
        }
    };
    // The handler's exception leaves Cells as a std::runtime_error.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, grid.Cells(4, 2));
    // The lock returns to 0 despite the throw, so later reads still merge, as the next lines show.
    QCOMPARE(grid.MergeLock(), 0);
    fail = false;
    QCOMPARE(grid.Cells(4, 2), QStringLiteral("c3r2"));
}

void TestMCGrid::editorWorksOnTheWholeBlock()
{
    TMCStringGrid grid;
    setUp(grid);
    grid.SetOptions(grid.Options() | goEditing);
    Blocks blocks({{3, 2, 6, 2}});
    blocks.attach(grid);
    QVERIFY(showGrid(grid));
    // RangeRect gives the pixel rect of columns 3 to 6 in row 2, which the editor must cover from
    // any cell of the block.
    const QRect block = grid.RangeRect(3, 2, 6, 2);

    QString topLeft = QStringLiteral("c3r2");
    // Edits start from each block cell in a mixed order, and each pass expects the text the
    // previous pass wrote.
    for (const int c : {5, 3, 6, 4}) {
        grid.SetCol(c);
        grid.SetRow(2);
        grid.SetEditorMode(true);
        QCOMPARE(grid.Editor()->text(), topLeft);
        QCOMPARE(grid.Editor()->geometry(),
                 QRect(block.left(), block.top(), block.width() - 1, block.height() - 1));
        // The next pass must see this text whichever block cell it starts from.
        topLeft = QStringLiteral("edited in %1").arg(c);
        grid.Editor()->setText(topLeft);
        grid.SetEditorMode(false);
        QCOMPARE(grid.Cells(c, 2), topLeft);
    }
    // Only the top-left cell was written.
    grid.SetOptions(grid.Options() & ~TGridOptions(goColSpanning));
    // With spanning off each cell shows its own text: only (3, 2) holds the last edit, made from
    // column 4.
    QCOMPARE(grid.Cells(3, 2), QStringLiteral("edited in 4"));
    QCOMPARE(grid.Cells(4, 2), QStringLiteral("c4r2"));
    QCOMPARE(grid.Cells(5, 2), QStringLiteral("c5r2"));
    QCOMPARE(grid.Cells(6, 2), QStringLiteral("c6r2"));
}

void TestMCGrid::arrowKeysLeaveBlocks_data()
{
    QTest::addColumn<QList<int>>("block");
    QTest::addColumn<bool>("spanning");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QPoint>("expected");

    // A one-row block over columns 3 to 6, and a block over the same columns in rows 2 to 4, in a
    // 10 x 8 grid.
    const QList<int> row = bounds(3, 2, 6, 2);
    const QList<int> rows = bounds(3, 2, 6, 4);
    // Right from inside lands on the first column after the block: 6 + 1 = 7.
    QTest::newRow("right from inside")
        << row << true << QPoint(4, 2) << int(Qt::Key_Right) << QPoint(7, 2);
    QTest::newRow("left from inside")
        << row << true << QPoint(4, 2) << int(Qt::Key_Left) << QPoint(2, 2);
    QTest::newRow("right from the first cell")
        << row << true << QPoint(3, 2) << int(Qt::Key_Right) << QPoint(7, 2);
    QTest::newRow("left from the last cell")
        << row << true << QPoint(6, 2) << int(Qt::Key_Left) << QPoint(2, 2);
    // Down from (4, 3) leaves the block below its last row: 4 + 1 = 5, same column.
    QTest::newRow("down from a block over rows")
        << rows << true << QPoint(4, 3) << int(Qt::Key_Down) << QPoint(4, 5);
    QTest::newRow("up from a block over rows")
        << rows << true << QPoint(4, 3) << int(Qt::Key_Up) << QPoint(4, 1);
    // The block (7, 2, 9, 2) ends at the last column, 9, so Right from column 8 stops on column 9.
    QTest::newRow("right at the last column")
        << bounds(7, 2, 9, 2) << true << QPoint(8, 2) << int(Qt::Key_Right) << QPoint(9, 2);
    // Column 0 is fixed, so with the block (1, 2, 3, 2) Left from column 2 stops on column 1.
    QTest::newRow("left at the first column")
        << bounds(1, 2, 3, 2) << true << QPoint(2, 2) << int(Qt::Key_Left) << QPoint(1, 2);
    // From column 7, outside the block, Left moves one column, onto the block's last cell.
    QTest::newRow("from a plain cell")
        << row << true << QPoint(7, 2) << int(Qt::Key_Left) << QPoint(6, 2);
    // With spanning off the block is ignored and Right moves one column.
    QTest::newRow("spanning off") << row << false << QPoint(4, 2) << int(Qt::Key_Right)
                                  << QPoint(5, 2);
}

// The handler is attached for every data row, so the spanning-off row shows that the option alone
// turns block navigation off.
void TestMCGrid::arrowKeysLeaveBlocks()
{
    QFETCH(QList<int>, block);
    QFETCH(bool, spanning);
    QFETCH(QPoint, start);
    QFETCH(int, key);
    QFETCH(QPoint, expected);

    TMCStringGrid grid;
    setUp(grid, 10, 8);
    if (!spanning)
        grid.SetOptions(grid.Options() & ~TGridOptions(goColSpanning));
    Blocks blocks({{block[0], block[1], block[2], block[3]}});
    blocks.attach(grid);
    grid.SetCol(start.x());
    grid.SetRow(start.y());
    // The key travels through the data table as an int.
    QTest::keyClick(&grid, Qt::Key(key));
    QCOMPARE(QPoint(grid.Col(), grid.Row()), expected);
}

void TestMCGrid::blockLooksLikeOneCell_data()
{
    QTest::addColumn<int>("rows");       // rows the block spans, from row 2
    QTest::addColumn<QPoint>("current"); // in the grid with the block
    QTest::addColumn<bool>("busy");      // painted green by the owner
    QTest::addColumn<int>("scroll");     // pixels scrolled to the left
    QTest::addColumn<QString>("fill");   // background expected in the block

    // Current cells are given in the grid with the block; (5, 4) lies outside the block in every
    // row.
    QTest::newRow("current elsewhere") << 1 << QPoint(5, 4) << false << 0 << "base";
    QTest::newRow("current in the first cell") << 1 << QPoint(1, 2) << false << 0 << "highlight";
    QTest::newRow("current in a middle cell") << 1 << QPoint(2, 2) << false << 0 << "highlight";
    QTest::newRow("current in the last cell") << 1 << QPoint(3, 2) << false << 0 << "highlight";
    QTest::newRow("busy, current inside") << 1 << QPoint(2, 2) << true << 0 << "green";
    QTest::newRow("busy, current elsewhere") << 1 << QPoint(5, 4) << true << 0 << "green";
    QTest::newRow("over two rows, current below") << 2 << QPoint(3, 3) << false << 0 << "highlight";
    QTest::newRow("busy over two rows, current below") << 2 << QPoint(2, 3) << true << 0 << "green";
    // Scrolling 50 pixels moves the block's first column (40 pixels) and 10 pixels of its second
    // under the fixed column.
    QTest::newRow("left part scrolled away") << 1 << QPoint(2, 2) << false << 50 << "highlight";
    QTest::newRow("busy, left part scrolled away") << 1 << QPoint(5, 4) << true << 50 << "green";
}

// The block (columns 1-3 from row 2) must look exactly like one cell of its size in a grid
// without blocks.
void TestMCGrid::blockLooksLikeOneCell()
{
    QFETCH(int, rows);
    QFETCH(QPoint, current);
    QFETCH(bool, busy);
    QFETCH(int, scroll);
    QFETCH(QString, fill);

    // The block covers rows 2 to lastRow: 2 for one row, 3 for two.
    const int lastRow = 1 + rows;
    TMCStringGrid grid;
    setUp(grid);
    Blocks blocks({{1, 2, 3, lastRow}});
    blocks.attach(grid);
    grid.SetCells(1, 2, QStringLiteral("Block text"));

    TMCStringGrid reference;
    // The reference has no block, so it has two fewer columns (6 instead of 8) and rows - 1 fewer
    // rows, and its remaining cells line up with those of the block grid.
    setUp(reference, 6, 7 - rows);
    reference.SetOptions(reference.Options() & ~TGridOptions(goColSpanning));
    // Column 1 is 3 * 40 = 120 pixels wide and row 2 is 24 * rows high, the size of the block.
    reference.SetColWidths(1, 120);
    reference.SetRowHeights(2, 24 * rows);
    reference.SetCells(1, 2, QStringLiteral("Block text"));

    // For the data rows given, a current cell at or left of column 3 and at or above lastRow lies
    // inside the block.
    const bool inBlock = current.x() <= 3 && current.y() <= lastRow;
    // Inside the block the reference's current cell is its single cell (1, 2); outside, the
    // position moves by the removed columns and rows, e.g. (5, 4) with one row becomes (3, 4).
    const QPoint refCurrent = inBlock ? QPoint(1, 2) : current - QPoint(2, rows - 1);
    if (busy) {
        // The block grid paints all its block cells busy and the reference only its one cell, so
        // both show one green area.
        grid.OnDrawCelLText = busyPainter(
            [lastRow](int c, int r) { return c >= 1 && c <= 3 && r >= 2 && r <= lastRow; });
        reference.OnDrawCelLText = busyPainter([](int c, int r) { return c == 1 && r == 2; });
    }
    grid.SetCol(current.x());
    grid.SetRow(current.y());
    reference.SetCol(refCurrent.x());
    reference.SetRow(refCurrent.y());
    QVERIFY(showGrid(grid, {250, 200}));
    QVERIFY(showGrid(reference, {250, 200}));
    // The same scroll for both; the check after it makes sure the grid really scrolled that far.
    grid.horizontalScrollBar()->setValue(scroll);
    reference.horizontalScrollBar()->setValue(scroll);
    QCOMPARE(grid.horizontalScrollBar()->value(), scroll);

    // CellRect of any block cell is the whole block's rect, so (1, 2) and (3, lastRow) give the
    // same rect.
    const QRect block = grid.CellRect(1, 2);
    QCOMPARE(block, reference.CellRect(1, 2));
    QCOMPARE(grid.CellRect(3, lastRow), block);
    // Clipping to the area right of the 50-pixel fixed column and below the 24-pixel fixed row
    // compares a scrolled block only where it shows.
    const QRect visible = block & QRect(50, 24, 1000, 1000); // right of and below the fixed cells
    const QImage image = render(grid).copy(visible);
    QCOMPARE(image, render(reference).copy(visible));

    const QColor expectedFill = fill == u"green"_qs ? QColor(0, 128, 0)
                                : fill == u"highlight"_qs
                                    ? grid.palette().color(QPalette::Highlight)
                                    : grid.palette().color(QPalette::Base);
    // Sampled 4 pixels in from the bottom-right corner, away from the grid lines.
    QCOMPARE(image.pixelColor(image.width() - 4, image.height() - 4), expectedFill);
    // Only unscrolled, where the start of the text is in view; the copy drops the last pixel
    // column and row.
    if (scroll == 0)
        QVERIFY(!isUniform(image.copy(0, 0, image.width() - 1, image.height() - 1))); // the text
}

void TestMCGrid::coveredColumnsAreNotPaintedAgain_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("scroll");
    QTest::addColumn<int>("paintedFrom");
    QTest::addColumn<QList<int>>("painted"); // columns painted in each row of the block

    // With the block over columns 1 to 3 in view, calls come for 0, 1, then 4, 5: the covered
    // columns 2 and 3 are skipped, and the 250-pixel widget shows nothing past column 5.
    QTest::newRow("in view") << 1 << 0 << 1 << QList<int>{0, 1, 4, 5};
    // Scrolled 50 pixels, column 1 is out of view and the block is painted from column 2, its
    // first visible column; the view now reaches the last column, 7.
    QTest::newRow("left part scrolled away") << 1 << 50 << 2 << QList<int>{0, 2, 4, 5, 6, 7};
    QTest::newRow("over two rows") << 2 << 0 << 1 << QList<int>{0, 1, 4, 5};
}

void TestMCGrid::coveredColumnsAreNotPaintedAgain()
{
    QFETCH(int, rows);
    QFETCH(int, scroll);
    QFETCH(int, paintedFrom);
    QFETCH(QList<int>, painted);

    TMCStringGrid grid;
    setUp(grid);
    Blocks blocks({{1, 2, 3, 1 + rows}});
    blocks.attach(grid);
    grid.SetCells(1, 2, QStringLiteral("Block text"));
    QVERIFY(showGrid(grid, {250, 200}));
    grid.horizontalScrollBar()->setValue(scroll);
    QCOMPARE(grid.horizontalScrollBar()->value(), scroll);

    struct Call
    {
        int col;
        int row;
        QRect rect;
        QString text;
    };
    QList<Call> calls;
    // The handler only records calls and leaves Handled alone, so the grid still paints the text
    // itself.
    grid.OnDrawCelLText = [&](TMCStringGrid*, int ACol, int ARow, const QRect& ARect,
                              TGridDrawState, QString AText, bool&) {
        calls.append({ACol, ARow, ARect, AText});
    };
    render(grid);

    for (int r = 2; r <= 1 + rows; ++r) {
        QList<int> cols;
        for (const Call& call : calls) {
            if (call.row != r)
                continue;
            cols << call.col;
            // The column the block is painted from gets the whole block's rect and the top-left
            // text, even when column 1 is scrolled away.
            if (call.col == paintedFrom) {
                QCOMPARE(call.rect, grid.CellRect(1, 2));
                QCOMPARE(call.text, QStringLiteral("Block text"));
            }
        }
        // Covered columns never appear, and every other visible column appears once, in order.
        QCOMPARE(cols, painted);
    }
}

void TestMCGrid::drawHandlerDecidesTextPainting()
{
    TMCStringGrid grid;
    setUp(grid);
    Blocks blocks({{1, 2, 3, 2}});
    blocks.attach(grid);
    grid.SetCells(1, 2, QStringLiteral("Block text"));
    QVERIFY(showGrid(grid));
    const QRect block = grid.CellRect(1, 2);
    const QRect inside = block.adjusted(0, 0, -1, -1); // without the grid lines

    // With no draw handler the grid paints the text, so the block's inside is not one colour.
    const QImage unassigned = render(grid).copy(inside);
    QVERIFY(!isUniform(unassigned));

    QRect given;
    // A handler that leaves Handled false gets the block's rect, and the grid's painting stays the
    // same.
    grid.OnDrawCelLText = [&](TMCStringGrid*, int ACol, int ARow, const QRect& ARect,
                              TGridDrawState, QString, bool&) {
        if (ACol == 1 && ARow == 2)
            given = ARect;
    };
    QCOMPARE(render(grid).copy(inside), unassigned);
    QCOMPARE(given, block);

    // Setting Handled without drawing leaves only the block's plain background.
    grid.OnDrawCelLText = [](TMCStringGrid*, int, int, const QRect&, TGridDrawState, QString,
                             bool& Handled) { Handled = true; };
    QVERIFY(isUniform(render(grid).copy(inside)));
}

void TestMCGrid::minimumSizesAtMouseRelease_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<bool>("column");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("drag"); // by the user; otherwise set by code
    QTest::addColumn<int>("expected");

    // Options travel as ints and are turned back into flags with TGridOptions::fromInt.
    const int cols = int(goColSizing);
    const int rows = int(goRowSizing);
    // A column set to 5 pixels by code is raised to the minimum of 20 at the next mouse release
    // when goColSizing is on.
    QTest::newRow("narrow column") << cols << true << 2 << 5 << false << 20;
    QTest::newRow("narrow fixed column") << cols << true << 0 << 3 << false << 20;
    // Without goColSizing the width stays as set.
    QTest::newRow("narrow column without goColSizing") << rows << true << 2 << 5 << false << 5;
    QTest::newRow("column dragged narrow") << cols << true << 3 << 5 << true << 20;
    QTest::newRow("column at the minimum") << cols << true << 2 << 20 << false << 20;
    // Rows have a minimum of 5: a row set to 2 becomes 5.
    QTest::newRow("low row") << rows << false << 3 << 2 << false << 5;
    QTest::newRow("low row without goRowSizing") << cols << false << 3 << 2 << false << 2;
    QTest::newRow("row dragged low") << rows << false << 3 << 1 << true << 5;
}

void TestMCGrid::minimumSizesAtMouseRelease()
{
    QFETCH(int, options);
    QFETCH(bool, column);
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(bool, drag);
    QFETCH(int, expected);

    TMCStringGrid grid;
    setUp(grid);
    // goRangeSelect is cleared from the defaults; the row's options add only the sizing flag under
    // test.
    grid.SetOptions((DefaultGridOptions & ~TGridOptions(goRangeSelect)) | goColSpanning |
                    TGridOptions::fromInt(options));
    // The data rows are built on these minimums: 20 pixels for columns, 5 for rows.
    QCOMPARE(grid.MinColWidth(), 20);
    QCOMPARE(grid.MinRowHeight(), 5);
    QVERIFY(showGrid(grid, {400, 300}));
    QWidget* vp = grid.viewport();
    // Reads the size under test afresh each time it is called.
    const auto current = [&] { return column ? grid.ColWidths(index) : grid.RowHeights(index); };

    if (drag) {
        const QPoint from = column ? colBorder(grid, index) : rowBorder(grid, index);
        // The drag distance is the difference to the target: a 40-pixel column dragged to 5 moves
        // the border 35 pixels left.
        const int delta = size - current();
        const QPoint to = from + (column ? QPoint(delta, 0) : QPoint(0, delta));
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        QTest::mouseMove(vp, to);
        // During the drag the size follows the mouse below the minimum; the correction waits for
        // the release.
        QCOMPARE(current(), size);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    } else {
        if (column)
            grid.SetColWidths(index, size);
        else
            grid.SetRowHeights(index, size);
        // A click on cell (5, 4), away from the sized column or row, triggers the correction at
        // its release.
        QTest::mouseClick(vp, Qt::LeftButton, {}, cellCenter(grid, 5, 4));
    }
    QCOMPARE(current(), expected);
}

void TestMCGrid::wholeGridRepaints_data()
{
    QTest::addColumn<bool>("spanning");
    QTest::addColumn<int>("options");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("whole");

    const int sizing = int(goColSizing);
    const int range = int(goRangeSelect);
    // With spanning on a border drag repaints the whole viewport; with it off, only a part.
    QTest::newRow("border drag") << true << sizing << "drag" << true;
    QTest::newRow("border drag, spanning off") << false << sizing << "drag" << false;
    QTest::newRow("range selection") << true << range << "select" << true;
    QTest::newRow("range selection, spanning off") << false << range << "select" << false;
    // A size correction repaints wholly with spanning on or off.
    QTest::newRow("size correction") << true << sizing << "correct" << true;
    QTest::newRow("size correction, spanning off") << false << sizing << "correct" << true;
    // A click that needs no correction repaints only a part.
    QTest::newRow("click") << true << sizing << "click" << false;
}

// The grid repaints itself wholly during a border drag, during a range selection and after
// a size correction; the plain grid repaints only what changed.
void TestMCGrid::wholeGridRepaints()
{
    QFETCH(bool, spanning);
    QFETCH(int, options);
    QFETCH(QString, action);
    QFETCH(bool, whole);

    TMCStringGrid grid;
    setUp(grid);
    grid.SetOptions((DefaultGridOptions & ~TGridOptions(goRangeSelect)) |
                    (spanning ? goColSpanning : TGridOption(0)) | TGridOptions::fromInt(options));
    Blocks blocks({{3, 2, 6, 2}});
    blocks.attach(grid);
    QVERIFY(showGrid(grid, {400, 300}));
    QWidget* vp = grid.viewport();
    // PaintLog records the viewport's paints; it is reset after the setup's repaints are
    // processed.
    PaintLog log(vp);
    // The column is made too narrow before the log is reset, so only the correction at the click's
    // release is measured.
    if (action == u"correct"_qs)
        grid.SetColWidths(2, 5);
    // The style repaints a hovered scroll area wholly; that is not the grid's doing.
    grid.setAttribute(Qt::WA_Hover, false);
    vp->setAttribute(Qt::WA_Hover, false);
    // Delivers the repaints from showing, sizing and the attribute changes before counting starts.
    QApplication::processEvents();
    log.reset();

    if (action == u"drag"_qs) {
        // Pressing on column 5's border and moving 10 pixels resizes the column.
        const QPoint from = colBorder(grid, 5);
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        QTest::mouseMove(vp, from + QPoint(10, 0));
    } else if (action == u"select"_qs) {
        QTest::mousePress(vp, Qt::LeftButton, {}, cellCenter(grid, 2, 2));
        QTest::mouseMove(vp, cellCenter(grid, 4, 4));
    } else {
        QTest::mouseClick(vp, Qt::LeftButton, {}, cellCenter(grid, 5, 4));
    }
    // Delivers the repaints the mouse events queued.
    QApplication::processEvents();
    QVERIFY(log.count > 0);
    QCOMPARE(log.coversWidget(), whole);
}

// One paint asks the merge rule a fixed number of times per painted cell, however many rows
// the grid has and wherever it is scrolled to.
void TestMCGrid::mergeQueriesPerPaintedCell()
{
    // Handler calls during one render and an upper estimate of the painted cells.
    struct Count
    {
        int calls;
        int cells;
    };
    const auto countFor = [](int ARows, int ATopRow) -> Count {
        TMCStringGrid grid;
        grid.SetDefaultColWidth(60);
        grid.SetDefaultRowHeight(24);
        grid.SetColCount(19);
        grid.SetRowCount(ARows);
        // Rows 0 and 1 are fixed; blocks start at row 2.
        grid.SetFixedRows(2);
        grid.SetOptions(grid.Options() | goColSpanning);
        int calls = 0;
        // Blocks of three columns with one free column between them, in every row.
        grid.OnMergeCells = [&calls](TMCStringGrid*, int ACol, int ARow, int& ALeft, int&,
                                     int& ARight, int&) {
            ++calls;
            // The column's place in its group of four counted from column 1: columns 1 to 3 are 0
            // to 2, column 4 is 3, the free column. For column 0 the C++ remainder is -1, which
            // ACol >= 1 excludes.
            const int pos = (ACol - 1) % 4;
            if (ACol >= 1 && ARow >= 2 && pos < 3) {
                ALeft = ACol - pos;
                // Clamped to 18, the last of 19 columns: column 17 has pos 0, so its block runs
                // from 17 to min(19, 18) = 18.
                ARight = std::min(ALeft + 2, 18);
            }
        };
        // A failed show yields counts of -1, which fail the checks below.
        if (!showGrid(grid, {800, 400}))
            return {-1, -1};
        // The scroll's repaint is flushed before calls is reset, so only the render's queries
        // count.
        grid.SetTopRow(ATopRow);
        QApplication::processEvents();
        calls = 0;
        render(grid);
        const int cols = grid.VisibleColCount() + 2; // plus the fixed and the partly visible
        // Three extra rows: the two fixed ones and a partly visible one.
        const int rows = grid.VisibleRowCount() + 3;
        return {calls, cols * rows};
    };

    // The same visible area with 200 and 20000 rows, and 20000 rows scrolled to row 12000.
    const Count small = countFor(200, 2);
    const Count large = countFor(20000, 2);
    const Count scrolled = countFor(20000, 12000);
    QVERIFY(small.calls > 0);
    // The number of queries must not grow with the number of rows.
    QCOMPARE(large.calls, small.calls);
    // At most four queries per painted cell, both near the top and scrolled far down.
    for (const Count& count : {small, scrolled})
        QVERIFY2(
            count.calls <= 4 * count.cells,
            qPrintable(QStringLiteral("%1 calls for %2 cells").arg(count.calls).arg(count.cells)));
}

// Runs the TestMCGrid slots under a QApplication, which the widgets need.
VISTEMAR_TEST_MAIN(TestMCGrid, QApplication)
#include "tst_mcgrid.moc"
