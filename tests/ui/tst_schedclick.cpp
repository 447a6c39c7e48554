// Double clicks on the schedule, as a person does them: in a real window (run under Xvfb as
// well as offscreen), with the work editor the main window makes at its first use.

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
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;
using namespace vistemar::test;
using schedtest::TOnModal;
using schedtest::TShownSchedule;

class TestScheduleClicks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void doubleClicks();
    void nothingTypedIsLost();
};

void TestScheduleClicks::doubleClicks()
{
    TSchedFixture f(QStringLiteral("clicks"));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    const int cut = f.StoreWork(anna, hourOf(10), hourOf(12), QStringLiteral("стрижка"));
    f.StoreWork(boris, hourOf(17), hourOf(18), QStringLiteral("маникюр"));
    Clock::SetFixedNow(hourOf(8));
    TShownSchedule shown(*f.dm);
    TfrmMain& main = shown.main;
    // The editor of the double click, made when it first opens.
    const auto editor = [&main]() -> TfrmWrkEdit& { return *main.frmWrkEdit; };
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TDataSet& works = *f.dm->tbDT;
    const auto dblClick = [&](int c, int r) { shown.DblClick(c, r); };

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
        QVERIFY(!main.findChild<TfrmWrkEdit*>());
    }

    // A block opens its work, from whichever cell.
    for (const QPoint cell : {QPoint(5, 2), QPoint(18, 3)}) {
        QString client;
        QString duration;
        TOnModal open([&](QWidget*) {
            client = works.Value(QStringLiteral("Txt")).toString();
            duration = editor().seTime->text();
            QTest::keyClick(&editor(), Qt::Key_Escape);
        });
        dblClick(cell.x(), cell.y());
        QCOMPARE(open.Count(), 1);
        QCOMPARE(client, cell.x() == 5 ? QStringLiteral("стрижка") : QStringLiteral("маникюр"));
        QCOMPARE(duration, cell.x() == 5 ? QStringLiteral("2:00") : QStringLiteral("1:00"));
        QCOMPARE(works.State(), TDataSetState::Browse);
    }

    // A free cell creates a one-hour work at its label's time; Return saves it.
    {
        QDateTime begin;
        QWidget* focus = nullptr;
        TOnModal book([&](QWidget* w) {
            begin = editor().ddtpBeginDT->dateTime();
            w->activateWindow(); // there may be no window manager to do it
            if (QTest::qWaitForWindowActive(w))
                focus = QApplication::focusWidget();
            QTest::keyClicks(editor().dbeClntNm, QStringLiteral("Vera"));
            QTest::keyClick(editor().dbeClntNm, Qt::Key_Return);
        });
        dblClick(2, 3);
        QCOMPARE(book.Count(), 1);
        QCOMPARE(focus, editor().dbeClntNm);
        QCOMPARE(begin, hourOf(10));
        const int id = main.Day.DTIDAt(3, 3);
        QVERIFY(id != 0);
        QCOMPARE(main.Day.DTIDAt(4, 3), id);
        QCOMPARE(main.Day.DTIDAt(5, 3), 0);
        QVERIFY(f.dm->LoadWork(id));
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
            QTest::keyClick(&editor(), Qt::Key_Escape);
        });
        dblClick(3, 2); // the block's first column, under the label 10:00
        QCOMPARE(open.Count(), 1);
        QVERIFY(inserting);
        QCOMPARE(begin, hourOf(10));
        QCOMPARE(main.Day.DTIDAt(3, 2), 0); // the day was read again
    }
    QCOMPARE(main.findChildren<TfrmWrkEdit*>().size(), 1); // made once, then kept
    Clock::ClearFixedNow();
}

// What a clerk types survives: a cell whose hour is taken opens no editor, a refused save
// keeps the editor and the typing, a typed duration is checked on leaving the field, and a
// booking in the past is asked about and gets no messages.
void TestScheduleClicks::nothingTypedIsLost()
{
    TSchedFixture f(QStringLiteral("typing"));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    f.StoreWork(anna, hourOf(10), hourOf(12), QStringLiteral("стрижка"));
    Clock::SetFixedNow(hourOf(8));
    TShownSchedule shown(*f.dm);
    TfrmMain& main = shown.main;
    // The editor of the double click, made when it first opens.
    const auto editor = [&main]() -> TfrmWrkEdit& { return *main.frmWrkEdit; };
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TDataSet& works = *f.dm->tbDT;
    const auto dblClick = [&](int c, int r) { shown.DblClick(c, r); };
    // The first column of the day whose time is `hour`, for a row (the half-cell before a
    // block shares its label's hour with the block).
    const auto colAt = [&](const QDateTime& t) {
        for (int c = 1; c < main.Day.ColTime.size(); ++c)
            if (main.Day.ColTime.at(c) == t)
                return c;
        return -1;
    };
    const auto storedWorks = [&](int master) {
        QSqlQuery q = f.dm->DB->Execute(
            QStringLiteral("SELECT count(*) FROM tbDT WHERE Mstr = %1;").arg(master));
        return q.next() ? q.value(0).toInt() : -1;
    };
    const auto ntfOf = [&](int master) {
        QSqlQuery q = f.dm->DB->Execute(QStringLiteral("SELECT count(*) FROM tbNtf JOIN tbDT ON "
                                                       "tbNtf.DT = tbDT.DTID WHERE Mstr = %1;")
                                            .arg(master));
        return q.next() ? q.value(0).toInt() : -1;
    };
    const int annaRow = 2;
    const int borisRow = 3;
    QCOMPARE(main.Day.RowMstrID.value(annaRow), anna);

    // 1. The free-looking half-cell before Anna's 10:00 block: its hour is taken.
    {
        const int c = colAt(hourOf(10));
        QVERIFY(c > 0);
        QCOMPARE(main.Day.DTIDAt(c, annaRow), 0);
        QString text;
        bool isBox = false;
        TOnModal busy([&](QWidget* w) {
            isBox = qobject_cast<QMessageBox*>(w) != nullptr;
            if (isBox)
                text = static_cast<QMessageBox*>(w)->text();
            w->close();
        });
        dblClick(c, annaRow);
        QCOMPARE(busy.Count(), 1);
        QVERIFY(isBox); // the message, not the editor
        QCOMPARE(text, QStringLiteral("В 10:00 мастер занят."));
        QCOMPARE(works.State(), TDataSetState::Browse);
        QCOMPARE(storedWorks(anna), 1);
    }

    // 2. Another workstation takes Boris's 14:00 while his 13:00 work is typed for three
    // hours: the save is refused, the editor stays with the typing and says to shorten it;
    // one hour is then saved.
    {
        auto other = f.Connect();
        QString refusal;
        bool openAfterRefusal = false;
        QString nameAfterRefusal;
        TOnModal book([&](QWidget*) {
            QTest::keyClicks(editor().dbeClntNm, QStringLiteral("Vera"));
            editor().seTime->setValue(3 * 60); // the arrows: 16:00 is free on the day read
            QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(), hourOf(16));
            other->tbDT->Append();
            other->tbDT->SetValue(QStringLiteral("Mstr"), boris);
            other->tbDT->SetValue(QStringLiteral("BeginDT"), hourOf(14));
            other->tbDT->SetValue(QStringLiteral("EndDT"), hourOf(15));
            QVERIFY(other->SaveWorkChecked(ZeroDateTime()));
            auto answer = schedtest::answerMessage(refusal, QMessageBox::Ok);
            QTest::keyClick(editor().dbeClntNm, Qt::Key_Return);
            QTRY_VERIFY(!refusal.isEmpty());
            openAfterRefusal = editor().isVisible();
            nameAfterRefusal = editor().dbeClntNm->text();
            QCOMPARE(works.State(), TDataSetState::Insert);
            editor().seTime->setValue(60);
            QTest::keyClick(editor().dbeClntNm, Qt::Key_Return);
        });
        dblClick(colAt(hourOf(13)), borisRow);
        QCOMPARE(book.Count(), 1);
        QVERIFY2(refusal.contains(QStringLiteral("Уменьшите продолжительность")),
                 qPrintable(refusal));
        QVERIFY(refusal.contains(QStringLiteral("Esc")));
        QVERIFY(openAfterRefusal);
        QCOMPARE(nameAfterRefusal, QStringLiteral("Vera"));
        QVERIFY(!editor().isVisible());
        QCOMPARE(storedWorks(boris), 2);
        const int id = main.Day.DTIDAt(colAt(hourOf(13)) + 1, borisRow);
        QVERIFY(f.dm->LoadWork(id));
        QCOMPARE(works.Value(QStringLiteral("ClntNm")).toString(), QStringLiteral("Vera"));
        QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(), hourOf(14));
    }

    // 3. A typed duration is checked on leaving the field, by Tab and by Return: a new
    // 09:00 work of Anna cannot last three hours (her 10:00 block).
    for (const Qt::Key leave : {Qt::Key_Tab, Qt::Key_Return}) {
        QString busy;
        int afterwards = 0;
        bool open = false;
        TOnModal edit([&](QWidget*) {
            editor().seTime->setFocus();
            editor().seTime->selectAll();
            auto answer = schedtest::answerMessage(busy, QMessageBox::Ok);
            QTest::keyClicks(editor().seTime, QStringLiteral("3"));
            QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(), hourOf(10));
            QTest::keyClick(editor().seTime, leave);
            QTRY_VERIFY(!busy.isEmpty());
            afterwards = editor().seTime->value();
            open = editor().isVisible();
            QTest::keyClick(&editor(), Qt::Key_Escape);
        });
        dblClick(1, annaRow);
        QCOMPARE(edit.Count(), 1);
        QCOMPARE(busy, QStringLiteral("В 12:00 мастер занят."));
        QCOMPARE(afterwards, 60); // one hour, put back
        QVERIFY(open);
        QCOMPARE(storedWorks(anna), 1);
    }

    // 4. At noon, Boris's 10:00 has passed: "Нет" (the default) opens nothing; "Да" books
    // it without a message to the client.
    Clock::SetFixedNow(hourOf(12));
    for (const bool yes : {false, true}) {
        QString question;
        bool defaultNo = false;
        std::unique_ptr<TOnModal> then; // the editor, after "Да"
        TOnModal ask([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            QVERIFY(box);
            question = box->text();
            defaultNo =
                static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No);
            if (!yes) {
                QTest::keyClick(box, Qt::Key_Return);
                return;
            }
            then = std::make_unique<TOnModal>([&](QWidget*) {
                QTest::keyClicks(editor().dbeClntNm, QStringLiteral("Ivan"));
                QTest::keyClick(editor().dbeClntNm, Qt::Key_Return);
            });
            box->button(QMessageBox::Yes)->click();
        });
        dblClick(colAt(hourOf(10)), borisRow);
        QCOMPARE(question, QStringLiteral("Время уже прошло. Всё равно записать?"));
        QVERIFY(defaultNo);
        QCOMPARE(then ? then->Count() : 0, yes ? 1 : 0);
        QCOMPARE(storedWorks(boris), yes ? 3 : 2);
    }
    // The bookings of 13:00 and of the other workstation's 14:00 only; none for 10:00.
    QCOMPARE(ntfOf(boris), 2);
    Clock::ClearFixedNow();
}

VISTEMAR_TEST_MAIN(TestScheduleClicks, QApplication)
#include "tst_schedclick.moc"
