// The schedule by keyboard, as a clerk uses it: in a real window (run under Xvfb as well as
// offscreen), with the work editor the main window makes at its first use.

#include "../data/SchedFixture.h"
#include "core/Clock.h"
#include "schedtestutil.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"
#include "ui/frm_WrkEdit.h"
#include "ui/mcgrid.h"

#include <QApplication>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

using namespace vistemar;
using namespace vistemar::test;
using schedtest::TOnModal;

namespace {

struct TKeysSchedule : schedtest::TShownSchedule
{
    using schedtest::TShownSchedule::TShownSchedule;

    // The first column of `time` on the shown day.
    int col(int hour) const
    {
        const QVector<QDateTime>& times = main.Day.ColTime;
        for (int c = 1; c < times.size(); ++c) {
            if (times.at(c).time() == QTime(hour, 0))
                return c;
        }
        return -1;
    }

    // Whether the shown day has the work in the row.
    bool shows(int r, int id) const
    {
        for (int c = 1; c < main.Grid->ColCount(); ++c) {
            if (main.Day.DTIDAt(c, r) == id)
                return true;
        }
        return false;
    }

    // The first column of the row that shows the work (0: none).
    int colOf(int r, int id) const
    {
        for (int c = 1; c < main.Grid->ColCount(); ++c) {
            if (main.Day.DTIDAt(c, r) == id)
                return c;
        }
        return 0;
    }

    void go(int c, int r)
    {
        main.Grid->SetRow(r);
        main.Grid->SetCol(c);
    }

    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(main.Grid, k, m); }

    // A point inside the cell, away from its borders.
    QPoint at(int c, int r) const
    {
        const QRect cell = main.Grid->CellRect(c, r);
        return QPoint(cell.left() + 8, cell.center().y());
    }

    // Presses on one cell and moves the pointer to another in steps, button held.
    void dragTo(int fromC, int fromR, int toC, int toR)
    {
        QWidget* vp = main.Grid->viewport();
        const QPoint from = at(fromC, fromR);
        const QPoint to = at(toC, toR);
        // Not a second click of a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseMove(vp, from);
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(vp, from + (to - from) * step / 4);
    }
    void release(int c, int r)
    {
        QTest::mouseRelease(main.Grid->viewport(), Qt::LeftButton, {}, at(c, r));
    }
};

// Master, begin and end of a work as the database holds them ("" when there is none).
QString stored(TDM& dm, int id)
{
    QSqlQuery q = dm.DB->Execute(
        QStringLiteral("SELECT Mstr, BeginDT, EndDT FROM tbDT WHERE DTID = %1").arg(id));
    if (!q.next())
        return {};
    return QStringLiteral("%1 %2-%3")
        .arg(q.value(0).toInt())
        .arg(q.value(1).toString().mid(11, 5), q.value(2).toString().mid(11, 5));
}

} // namespace

class TestScheduleKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys();
    void dragAndDrop();
};

void TestScheduleKeys::keys()
{
    TSchedFixture f(QStringLiteral("keys"));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    const int cut = f.StoreWork(anna, hourOf(10), hourOf(12), QStringLiteral("стрижка"));
    f.StoreWork(boris, hourOf(17), hourOf(18), QStringLiteral("маникюр"));
    Clock::SetFixedNow(hourOf(8));
    TKeysSchedule shown(*f.dm);
    TfrmMain& main = shown.main;
    TMCStringGrid& grid = *main.Grid;
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const int annaRow = TDayLayout::FixedRows;
    const int borisRow = annaRow + 1;

    // The grid has the focus from the start, and the tool tip lists the keys.
    QCOMPARE(main.focusWidget(), &grid);
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTRY_VERIFY(grid.hasFocus());
    QVERIFY(grid.toolTip().contains(QStringLiteral("Ctrl+Home")));
    QVERIFY(!main.tbUndo->isEnabled());

    // Arrows: the work's block is one step.
    const int before = shown.col(9) + 1;
    shown.go(before, annaRow);
    shown.key(Qt::Key_Right);
    QCOMPARE(main.Day.DTIDAt(grid.Col(), grid.Row()), cut);
    shown.key(Qt::Key_Right);
    QCOMPARE(main.Day.DTIDAt(grid.Col(), grid.Row()), 0);
    QVERIFY(grid.Col() > before + 2);
    shown.key(Qt::Key_Left);
    QCOMPARE(main.Day.DTIDAt(grid.Col(), grid.Row()), cut);
    shown.key(Qt::Key_Left);
    QCOMPARE(grid.Col(), before);
    shown.key(Qt::Key_Right);

    // Return opens the work, as a double click does.
    {
        QString text;
        TOnModal open([&](QWidget*) {
            text = f.dm->tbDT->Value(QStringLiteral("Txt")).toString();
            QTest::keyClick(&shown.Editor(), Qt::Key_Escape);
        });
        shown.key(Qt::Key_Return);
        QCOMPARE(open.Count(), 1);
        QCOMPARE(text, QStringLiteral("стрижка"));
    }
    // Return on an hour another workstation took since the day was read: the busy message.
    {
        const int taken = f.StoreWork(boris, hourOf(13), hourOf(14));
        shown.go(shown.col(13), borisRow);
        QString message;
        const auto answer = schedtest::answerMessage(message, QMessageBox::Ok);
        shown.key(Qt::Key_Return);
        QCOMPARE(message, QStringLiteral("В 13:00 мастер занят."));
        QVERIFY(shown.shows(borisRow, taken));
    }

    // Ctrl+X, Ctrl+V: the work goes to Boris at 14:00, its length kept.
    shown.go(shown.colOf(annaRow, cut), annaRow);
    shown.key(Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(main.CutWorkId(), cut);
    shown.go(shown.col(14), borisRow);
    shown.key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(stored(*f.dm, cut), QStringLiteral("%1 14:00-16:00").arg(boris));
    QVERIFY(shown.shows(borisRow, cut));
    QVERIFY(!shown.shows(annaRow, cut));
    QVERIFY(main.tbUndo->isEnabled());

    // A paste onto a taken time is refused with the busy message; nothing moves.
    {
        shown.key(Qt::Key_X, Qt::ControlModifier);
        shown.go(shown.col(16), borisRow);
        QString message;
        const auto answer = schedtest::answerMessage(message, QMessageBox::Ok);
        shown.key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(message, QStringLiteral("В 16:00 мастер занят."));
        QCOMPARE(stored(*f.dm, cut), QStringLiteral("%1 14:00-16:00").arg(boris));
    }

    // Ctrl+Z takes the move back.
    QTest::mouseClick(main.tbUndo, Qt::LeftButton);
    QCOMPARE(stored(*f.dm, cut), QStringLiteral("%1 10:00-12:00").arg(anna));
    QVERIFY(shown.shows(annaRow, cut));
    QVERIFY(!main.tbUndo->isEnabled());

    // Delete asks the editor's question; Ctrl+Z brings the work back with its number.
    {
        shown.go(shown.colOf(annaRow, cut), annaRow);
        QString question;
        const auto answer = schedtest::answerMessage(question, QMessageBox::Yes);
        shown.key(Qt::Key_Delete);
        QVERIFY2(question.contains(QStringLiteral("как свободное?")), qPrintable(question));
        QCOMPARE(stored(*f.dm, cut), QString());
        QVERIFY(!shown.shows(annaRow, cut));
    }
    shown.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored(*f.dm, cut), QStringLiteral("%1 10:00-12:00").arg(anna));
    QVERIFY(shown.shows(annaRow, cut));
    // Delete on a free cell does nothing.
    {
        TOnModal none([](QWidget* w) { w->close(); });
        shown.go(1, annaRow);
        QCOMPARE(main.Day.DTIDAt(1, annaRow), 0);
        shown.key(Qt::Key_Delete);
        QTest::qWait(30);
        QCOMPARE(none.Count(), 0);
    }

    // Days: Page Down / Page Up, Ctrl+Home; F4 opens the calendar.
    shown.key(Qt::Key_PageDown);
    QCOMPARE(main.ScheduleDate(), kSchedDay.addDays(1));
    QVERIFY(!shown.shows(annaRow, cut));
    shown.key(Qt::Key_PageUp);
    shown.key(Qt::Key_PageUp);
    QCOMPARE(main.ScheduleDate(), kSchedDay.addDays(-1));
    shown.key(Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(main.ScheduleDate(), kSchedDay);
    {
        TOnModal calendar([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        shown.key(Qt::Key_F4);
        QCOMPARE(calendar.Count(), 1);
    }

    // The grid kept the focus through the windows it opened; Tab leaves it.
    QCOMPARE(main.focusWidget(), &grid);
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTRY_VERIFY(grid.hasFocus());
    shown.key(Qt::Key_Tab);
    QVERIFY(!grid.hasFocus());
    Clock::ClearFixedNow();
}

void TestScheduleKeys::dragAndDrop()
{
    TSchedFixture f(QStringLiteral("drag"));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    const int work = f.StoreWork(anna, hourOf(10), hourOf(12), QStringLiteral("стрижка"));
    const int manicure = f.StoreWork(boris, hourOf(17), hourOf(18), QStringLiteral("маникюр"));
    Clock::SetFixedNow(hourOf(8));
    TKeysSchedule shown(*f.dm);
    TfrmMain& main = shown.main;
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    const int annaRow = TDayLayout::FixedRows;
    const int borisRow = annaRow + 1;
    const QString home = QStringLiteral("%1 10:00-12:00").arg(anna);

    // Escape cancels a drag: nothing moves, the target is no longer shown.
    shown.dragTo(shown.colOf(annaRow, work), annaRow, shown.col(14), borisRow);
    QVERIFY(main.Dragging());
    QCOMPARE(main.DropCell(), QPoint(shown.col(14), borisRow));
    QCOMPARE(main.Grid->viewport()->cursor().shape(), Qt::DragMoveCursor);
    shown.key(Qt::Key_Escape);
    QVERIFY(!main.Dragging());
    shown.release(shown.col(14), borisRow);
    QCOMPARE(stored(*f.dm, work), home);

    // A drop onto another master's hour moves the work there, its length kept.
    shown.dragTo(shown.colOf(annaRow, work), annaRow, shown.col(14), borisRow);
    shown.release(shown.col(14), borisRow);
    QVERIFY(!main.Dragging());
    QCOMPARE(stored(*f.dm, work), QStringLiteral("%1 14:00-16:00").arg(boris));
    QVERIFY(shown.shows(borisRow, work));
    QVERIFY(!shown.shows(annaRow, work));

    // A drop onto another work is refused with the busy message; nothing moves.
    {
        QString message;
        const auto answer = schedtest::answerMessage(message, QMessageBox::Ok);
        const int target = shown.colOf(borisRow, manicure);
        shown.dragTo(shown.colOf(borisRow, work), borisRow, target, borisRow);
        QVERIFY(main.Dragging());
        shown.release(target, borisRow);
        QCOMPARE(message, MasterBusyText(main.Day.ColTime.value(target)));
        QCOMPARE(stored(*f.dm, work), QStringLiteral("%1 14:00-16:00").arg(boris));
    }

    // Ctrl+Z takes the move back.
    shown.key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(stored(*f.dm, work), home);
    QVERIFY(shown.shows(annaRow, work));
    Clock::ClearFixedNow();
}

VISTEMAR_TEST_MAIN(TestScheduleKeys, QApplication)
#include "tst_schedkeys.moc"
