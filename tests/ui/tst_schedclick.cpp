// Double clicks on the schedule, as a person does them: in a real window (run under Xvfb as
// well as offscreen), with the work editor created as at start-up.

#include "../data/SchedFixture.h"
#include "core/Clock.h"
#include "schedtestutil.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"
#include "ui/frm_WrkEdit.h"
#include "ui/mcgrid.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;
using namespace vistemar::test;
using schedtest::TOnModal;

class TestScheduleClicks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void doubleClicks();
};

void TestScheduleClicks::doubleClicks()
{
    TSchedFixture f(QStringLiteral("clicks"));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    const int cut = f.StoreWork(anna, hourOf(10), hourOf(12), QStringLiteral("стрижка"));
    f.StoreWork(boris, hourOf(17), hourOf(18), QStringLiteral("маникюр"));
    Clock::SetFixedNow(hourOf(8));
    TDMUi ui(*f.dm);
    TfrmMain main(*f.dm, ui);
    TfrmWrkEdit editor(
        *f.dm, main.Day, [&main] { return main.GridRow(); }, &main);
    main.frmWrkEdit = &editor;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TMCStringGrid& grid = *main.Grid;
    TDataSet& works = *f.dm->tbDT;

    for (int c = 1; c < grid.ColCount(); ++c)
        grid.SetColWidths(c, 50); // every column in view
    const auto dblClick = [&](int c, int r) {
        // Inside the cell, away from the borders (a block's middle may be a border).
        const QRect cell = grid.CellRect(c, r);
        const QPoint p(cell.left() + 8, cell.center().y());
        QVERIFY(grid.viewport()->rect().contains(p));
        QTest::mouseMove(grid.viewport(), p);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, p);
    };

    // Fixed cells and a free cell of the last column open nothing. (A click on the date
    // cell opens the calendar: that is the click's doing, not the double click's.)
    {
        TOnModal none([](QWidget* w) { w->close(); });
        for (const QPoint cell : {QPoint(0, 2), QPoint(4, 0), QPoint(18, 2)}) {
            dblClick(cell.x(), cell.y());
            QTest::qWait(30);
        }
        QCOMPARE(none.Count(), 0);
        QSqlQuery count = f.dm->DB->Execute(QStringLiteral("SELECT count(*) FROM tbDT;"));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 2);
    }

    // A block opens its work, from whichever cell.
    for (const QPoint cell : {QPoint(5, 2), QPoint(18, 3)}) {
        QString client;
        int hours = 0;
        TOnModal open([&](QWidget*) {
            client = works.Value(QStringLiteral("Txt")).toString();
            hours = editor.seTime->value();
            QTest::keyClick(&editor, Qt::Key_Escape);
        });
        dblClick(cell.x(), cell.y());
        QCOMPARE(open.Count(), 1);
        QCOMPARE(client, cell.x() == 5 ? QStringLiteral("стрижка") : QStringLiteral("маникюр"));
        QCOMPARE(hours, cell.x() == 5 ? 2 : 1);
        QCOMPARE(works.State(), TDataSetState::Browse);
    }

    // A free cell creates a one-hour work at its label's time; Return saves it.
    {
        QDateTime begin;
        QWidget* focus = nullptr;
        TOnModal book([&](QWidget* w) {
            begin = editor.ddtpBeginDT->dateTime();
            w->activateWindow(); // there may be no window manager to do it
            if (QTest::qWaitForWindowActive(w))
                focus = QApplication::focusWidget();
            QTest::keyClicks(editor.dbeClntNm, QStringLiteral("Vera"));
            QTest::keyClick(editor.dbeClntNm, Qt::Key_Return);
        });
        dblClick(2, 3);
        QCOMPARE(book.Count(), 1);
        QCOMPARE(focus, editor.dbeClntNm);
        QCOMPARE(begin, hourOf(10));
        const int id = main.Day.DTIDAt(3, 3);
        QVERIFY(id != 0);
        QCOMPARE(main.Day.DTIDAt(4, 3), id);
        QCOMPARE(main.Day.DTIDAt(5, 3), 0);
        QVERIFY(works.Locate(QStringLiteral("DTID"), id));
        QCOMPARE(works.Value(QStringLiteral("ClntNm")).toString(), QStringLiteral("Vera"));
        QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(), hourOf(11));
    }

    // Another workstation deleted the work behind a block: a new work at that cell's time.
    {
        auto other = f.Connect();
        QVERIFY(other->LoadWork(cut));
        other->tbDT->Delete();
        QDateTime begin;
        bool inserting = false;
        TOnModal open([&](QWidget*) {
            begin = works.Value(QStringLiteral("BeginDT")).toDateTime();
            inserting = works.State() == TDataSetState::Insert;
            QTest::keyClick(&editor, Qt::Key_Escape);
        });
        dblClick(3, 2); // the block's first column, under the label 10:00
        QCOMPARE(open.Count(), 1);
        QVERIFY(inserting);
        QCOMPARE(begin, hourOf(10));
        QCOMPARE(main.Day.DTIDAt(3, 2), 0); // the day was read again
    }
    Clock::ClearFixedNow();
}

VISTEMAR_TEST_MAIN(TestScheduleClicks, QApplication)
#include "tst_schedclick.moc"
