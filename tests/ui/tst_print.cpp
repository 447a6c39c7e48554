// The print command of the main window as a person uses it: Ctrl+P or the tool button
// "Печать..." opens a preview of the shown day, where the two printouts are chosen. Also run
// in a real X window under Xvfb.

#include "../data/SchedFixture.h"
#include "core/Clock.h"
#include "schedtestutil.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"

#include <QAction>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTest>
#include <QToolButton>

using namespace vistemar;
using namespace vistemar::test;
using schedtest::TOnModal;

class TestPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void previewOfTheShownDay();
};

void TestPrint::previewOfTheShownDay()
{
    TSchedFixture f(QStringLiteral("print"));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    f.AddMaster(QStringLiteral("Вера")); // no works: no sheet
    f.StoreWork(anna, hourOf(10), hourOf(12), QStringLiteral("стрижка"));
    f.StoreWork(boris, hourOf(9), hourOf(10), QStringLiteral("борода"));
    Clock::SetFixedNow(hourOf(8));
    TDMUi ui(*f.dm);
    TfrmMain main(*f.dm, ui);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.activateWindow(); // there may be no window manager to do it
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QCOMPARE(main.tbPrint->accessibleName(), QStringLiteral("Печать..."));
    QCOMPARE(main.tbPrint->toolTip(), QStringLiteral("Печать..."));

    struct TSeen
    {
        QString title;
        int schedulePages = 0;
        QPageLayout::Orientation scheduleOrientation = QPageLayout::Portrait;
        int sheetPages = 0;
        QPageLayout::Orientation sheetOrientation = QPageLayout::Landscape;
        QString sheetButton;
    };
    const auto look = [](TSeen& seen) {
        return [&seen](QWidget* w) {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(w);
            QVERIFY(dialog);
            seen.title = dialog->windowTitle();
            auto* preview = dialog->findChild<QPrintPreviewWidget*>();
            auto* schedule = dialog->findChild<QAction*>(QStringLiteral("acPrintSchedule"));
            auto* sheets = dialog->findChild<QAction*>(QStringLiteral("acPrintSheets"));
            QVERIFY(preview && schedule && sheets);
            QVERIFY(schedule->isChecked());
            seen.schedulePages = preview->pageCount();
            seen.scheduleOrientation = preview->orientation();
            for (auto* button : dialog->findChildren<QToolButton*>()) {
                if (button->defaultAction() == sheets) {
                    seen.sheetButton = button->accessibleName().isEmpty()
                                           ? button->text()
                                           : button->accessibleName();
                    button->click();
                }
            }
            QVERIFY(sheets->isChecked() && !schedule->isChecked());
            seen.sheetPages = preview->pageCount();
            seen.sheetOrientation = preview->orientation();
            QTest::keyClick(dialog, Qt::Key_Escape);
        };
    };

    // Ctrl+P on the main window.
    TSeen byKey;
    {
        TOnModal preview(look(byKey));
        QTest::keyClick(&main, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(preview.Count(), 1);
    }
    QCOMPARE(byKey.title, QStringLiteral("Печать"));
    QCOMPARE(byKey.schedulePages, 1);
    QCOMPARE(byKey.scheduleOrientation, QPageLayout::Landscape);
    QCOMPARE(byKey.sheetButton, QStringLiteral("Листы мастеров"));
    QCOMPARE(byKey.sheetPages, 2);
    QCOMPARE(byKey.sheetOrientation, QPageLayout::Portrait);

    // The tool button, on another day: the preview shows the day on screen and leaves the
    // schedule's date as it was.
    main.LoadDay(true, kSchedDay.addDays(1));
    TSeen byButton;
    {
        TOnModal preview(look(byButton));
        QTest::mouseClick(main.tbPrint, Qt::LeftButton);
        QCOMPARE(preview.Count(), 1);
    }
    QCOMPARE(byButton.schedulePages, 1);
    QCOMPARE(byButton.sheetPages, 1); // "Нет записей на этот день."
    QCOMPARE(main.ScheduleDate(), kSchedDay.addDays(1));
}

VISTEMAR_TEST_MAIN(TestPrint, QApplication)
#include "tst_print.moc"
