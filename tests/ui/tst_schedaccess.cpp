// The schedule as a screen reader reads it, offscreen: the grid as an accessible table of
// masters and times, its cells' names, the current cell, and the next day. The events a
// screen reader follows need the platform's accessibility: tst_schedatspi.

#include "accessschedule.h"

#include <QAccessible>
#include <QApplication>
#include <QLocale>
#include <QTest>

using namespace vistemar;
using namespace vistemar::test;
using schedtest::kAnnaWork;
using schedtest::kMariaWork;
using schedtest::TAccessSchedule;

class TestScheduleAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table();
    void cellNames_data();
    void cellNames();
    void currentCell_data();
    void currentCell();
    void dayChange();
};

void TestScheduleAccess::table()
{
    TAccessSchedule s(QStringLiteral("access_table"));
    QAccessibleInterface* table = s.table();
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QStringLiteral("График"));
    QAccessibleTableInterface* t = s.tableIf();
    QVERIFY(t);
    QCOMPARE(t->rowCount(), 2);                          // the masters
    QCOMPARE(t->columnCount(), s.grid().ColCount() - 1); // the half-hour columns of 09-18
    QCOMPARE(t->columnCount(), 18);
    QCOMPARE(table->childCount(), 2 * 18);

    // Headers: the master of a row, the time of a column (both halves of an hour's label).
    QAccessibleTableCellInterface* cell = s.cell(9, 1)->tableCellInterface();
    QVERIFY(cell);
    QCOMPARE(cell->rowHeaderCells().size(), 1);
    QCOMPARE(cell->rowHeaderCells().at(0)->text(QAccessible::Name),
             QStringLiteral("Петрова Мария"));
    QCOMPARE(cell->rowHeaderCells().at(0)->role(), QAccessible::RowHeader);
    QCOMPARE(cell->columnHeaderCells().at(0)->text(QAccessible::Name), QStringLiteral("13:00"));
    QCOMPARE(cell->columnHeaderCells().at(0)->role(), QAccessible::ColumnHeader);
    QCOMPARE(t->columnDescription(7), QStringLiteral("13:00")); // grid column 8
    QCOMPARE(t->columnDescription(0), QStringLiteral("09:00"));
    QCOMPARE(t->columnDescription(17), QStringLiteral("18:00"));
    QCOMPARE(t->rowDescription(0), QStringLiteral("Иванова Анна"));
    QCOMPARE(t->cellAt(2, 0), nullptr);
    QCOMPARE(t->cellAt(0, 18), nullptr);

    // A child and its index agree; the same cell is the same interface every time.
    QAccessibleInterface* child = table->child(1 * 18 + 8);
    QCOMPARE(child, s.cell(9, 1));
    QCOMPARE(table->indexOfChild(child), 1 * 18 + 8);
    QCOMPARE(child->parent(), table);
}

void TestScheduleAccess::cellNames_data()
{
    QTest::addColumn<int>("col"); // the grid's column
    QTest::addColumn<int>("row"); // 0: Anna, 1: Maria
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("first"); // the cell's column index in the table
    QTest::addColumn<int>("extent");

    QTest::newRow("free") << 9 << 0 << QStringLiteral("Иванова Анна, 13:00, свободно") << 8 << 1;
    QTest::newRow("work, first column") << 1 << 0 << kAnnaWork << 0 << 4;
    QTest::newRow("work, inside") << 3 << 0 << kAnnaWork << 0 << 4;
    QTest::newRow("work, last column") << 4 << 0 << kAnnaWork << 0 << 4;
    QTest::newRow("after the work")
        << 5 << 0 << QStringLiteral("Иванова Анна, 11:00, свободно") << 4 << 1;
    QTest::newRow("work without a client") << 10 << 1 << kMariaWork << 8 << 2;
    QTest::newRow("end of the day")
        << 18 << 1 << QStringLiteral("Петрова Мария, 18:00, свободно") << 17 << 1;
}

void TestScheduleAccess::cellNames()
{
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(int, first);
    QFETCH(int, extent);

    TAccessSchedule s(QStringLiteral("access_names"));
    QAccessibleInterface* cell = s.cell(col, row);
    QVERIFY(cell);
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(cell->text(QAccessible::Name), name);
    QAccessibleTableCellInterface* c = cell->tableCellInterface();
    QVERIFY(c);
    QCOMPARE(c->rowIndex(), row);
    QCOMPARE(c->columnIndex(), first);
    QCOMPARE(c->columnExtent(), extent);
    QCOMPARE(c->rowExtent(), 1);
    QCOMPARE(c->table(), s.table());
    // A block is one cell, whichever of its columns it is asked for by.
    QCOMPARE(s.tableIf()->cellAt(row, first + extent - 1), cell);
    QVERIFY(!cell->rect().isEmpty());
}

void TestScheduleAccess::currentCell_data()
{
    QTest::addColumn<bool>("mouse");
    QTest::addColumn<int>("col"); // where the current cell goes (the grid's column)
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");

    // From 11:00 of Anna's row.
    QTest::newRow("left arrow into a work") << false << 4 << 0 << kAnnaWork;
    QTest::newRow("click on another master's work") << true << 10 << 1 << kMariaWork;
}

void TestScheduleAccess::currentCell()
{
    QFETCH(bool, mouse);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, name);

    TAccessSchedule s(QStringLiteral("access_current"));
    QVERIFY(s.focused());
    TMCStringGrid& grid = s.grid();
    grid.SetRow(TDayLayout::FixedRows);
    grid.SetCol(5);
    QAccessibleInterface* before = s.cell(5, 0);
    QVERIFY(before->state().focused);
    QCOMPARE(s.table()->focusChild(), before);

    if (mouse) {
        const QRect r = grid.CellRect(col, row + TDayLayout::FixedRows);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          QPoint(r.left() + 8, r.center().y()));
    } else {
        QTest::keyClick(&grid, Qt::Key_Left);
    }
    QCOMPARE(grid.Row(), row + TDayLayout::FixedRows);

    QAccessibleInterface* now = s.cell(col, row);
    QCOMPARE(now->text(QAccessible::Name), name);
    QVERIFY(now->state().focused);
    QVERIFY(now->state().selected);
    QVERIFY(!before->state().focused);
    QVERIFY(!before->state().selected);
    QCOMPARE(s.table()->focusChild(), now);
    QCOMPARE(s.tableIf()->selectedCells().size(), 1);
    QCOMPARE(s.tableIf()->selectedCells().at(0), now);
    QVERIFY(now->tableCellInterface()->isSelected());
}

void TestScheduleAccess::dayChange()
{
    TAccessSchedule s(QStringLiteral("access_day"));
    QVERIFY(s.focused());
    QAccessibleInterface* work = s.cell(2, 0);
    QCOMPARE(work->text(QAccessible::Name), kAnnaWork);

    QTest::keyClick(&s.grid(), Qt::Key_PageDown); // the next day: no works
    QCOMPARE(s.main().ScheduleDate(), kSchedDay.addDays(1));
    QAccessibleInterface* free = s.cell(2, 0);
    QCOMPARE(free->text(QAccessible::Name), QStringLiteral("Иванова Анна, 10:00, свободно"));
    QCOMPARE(free->tableCellInterface()->columnIndex(), 1);
    QCOMPARE(free->tableCellInterface()->columnExtent(), 1);
    QCOMPARE(s.table()->text(QAccessible::Description),
             QLocale().toString(kSchedDay.addDays(1), QLocale::LongFormat));
}

VISTEMAR_TEST_MAIN(TestScheduleAccess, QApplication)
#include "tst_schedaccess.moc"
