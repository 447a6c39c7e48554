// The schedule's windows on the offscreen platform: the day as the main window shows and
// paints it, the date change, the work editor's duration check and ways of closing, and the
// placement of the window and the grid.

#include "../data/SchedFixture.h"
#include "core/Clock.h"
#include "core/IniStore.h"
#include "data/ScheduleDay.h"
#include "schedtestutil.h"
#include "ui/CalendarDialog.h"
#include "ui/Placement.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"
#include "ui/frm_WrkEdit.h"
#include "ui/mcgrid.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace vistemar;
using namespace vistemar::test;
using schedtest::TOnModal;

namespace {

// A database with two masters and the main window over it.
struct TMainFixture : TSchedFixture
{
    // Master IDs from AddMaster; they stay 0 only until the constructor has added both masters.
    int anna = 0;
    int boris = 0;
    int cut = 0; // Анна 10:00-12:00
    // Declared before main, so the language destroys it after main; the main window is built over
    // *ui and must go first.
    std::unique_ptr<TDMUi> ui;
    std::unique_ptr<TfrmMain> main;

    // Builds two masters, each with one stored work, then fixes the clock and makes the windows,
    // so every case starts from the same day and the same rows.
    explicit TMainFixture(const QString& name)
        : TSchedFixture(name)
    {
        // A directory of its own for this case's user settings, apart from the database's; the
        // trailing slash is appended here.
        files.UserCfgDir = NewCaseDir(name + QStringLiteral("-user")) + QLatin1Char('/');
        anna = AddMaster(QStringLiteral("Анна"));
        boris = AddMaster(QStringLiteral("Борис"));
        cut = StoreWork(anna, hourOf(10), hourOf(12), QStringLiteral("стрижка"));
        // Boris's work is not kept in a field; it only fills his 17:00-18:00 hour, the last one
        // the day shows.
        StoreWork(boris, hourOf(17), hourOf(18), QStringLiteral("маникюр"));
        // The clock is fixed before the data module and the main window are made; the cases expect
        // the window to open on kSchedDay.
        Clock::SetFixedNow(hourOf(8));
        ui = std::make_unique<TDMUi>(*dm);
        main = std::make_unique<TfrmMain>(*dm, *ui);
    }
    // The fixed time is process-wide, so it is cleared here or the next case would still see 8:00.
    ~TMainFixture() { Clock::ClearFixedNow(); }
};

// Exact match on pure (0,128,0): pixels blended with the white text or the grid lines do not
// count, which is why the paint check only asks for half the area.
bool isGreen(QRgb c)
{
    return qRed(c) == 0 && qGreen(c) == 128 && qBlue(c) == 0;
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name that follows it.
class TestSchedule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainWindowShowsTheDay();
    void greenBlocksArePainted();
    void dateChangeThroughTheCalendar();
    void editorOpensOnTheRow();
    void durationCheck_data();
    void durationCheck();
    void deleteAsksFirst();
    void closingWays_data();
    void closingWays();
    void placementRoundTrip();
    void windowPlacementScales_data();
    void windowPlacementScales();
    void otherWorkstationsChangesAppear();
    void gridPlacementScales();
    void placementSurvivesRestart_data();
    void placementSurvivesRestart();
};

// Reads the grid the main window built for the fixture's day, without showing the window.
void TestSchedule::mainWindowShowsTheDay()
{
    TMainFixture f(QStringLiteral("day"));
    TMCStringGrid& grid = *f.main->Grid;
    QCOMPARE(grid.accessibleName(), QStringLiteral("График"));
    QCOMPARE(f.main->accessibleName(), f.main->windowTitle());
    QCOMPARE(f.main->tbHB->accessibleName(), QStringLiteral("Справочник мастеров..."));
    QCOMPARE(f.main->ScheduleDate(), kSchedDay);
    QCOMPARE(grid.ColCount(), 19);
    // Two label rows (date and hours), then one row per master in the order they were added.
    QCOMPARE(grid.RowCount(), 4);
    QCOMPARE(grid.Cells(0, 0), QStringLiteral("05.07.2021"));
    QCOMPARE(grid.Cells(0, 1), QStringLiteral("05.07.2021")); // the date covers both rows
    QCOMPARE(grid.Cells(1, 0), QStringLiteral("09:00"));
    QCOMPARE(grid.Cells(3, 0), QStringLiteral("10:00")); // the label's pair
    QCOMPARE(grid.Cells(18, 0), QStringLiteral("18:00"));
    QCOMPARE(grid.Cells(0, 2), QStringLiteral("Анна"));
    QCOMPARE(grid.Cells(0, 3), QStringLiteral("Борис"));
    QCOMPARE(grid.Cells(5, 2), QStringLiteral("стрижка")); // any cell of the block
    QCOMPARE(grid.Cells(7, 2), QString());
    QCOMPARE(grid.Cells(18, 3), QStringLiteral("маникюр"));
    int l, t, r, b;
    // Asked for cell 4 of Anna's row, it returns the whole merged block, columns 3 to 6, so any
    // inner cell leads back to the block's left column.
    QVERIFY(grid.GetMergeRect(4, 2, l, t, r, b));
    QCOMPARE(QRect(QPoint(l, t), QPoint(r, b)), QRect(QPoint(3, 2), QPoint(6, 2)));

    // Default sizes: three text lines per master, the date twice its width.
    const int h = QFontMetrics(grid.font()).height();
    QCOMPARE(grid.RowHeights(0), h);
    QCOMPARE(grid.RowHeights(2), 3 * h);
    QVERIFY(grid.ColWidths(0) >
            2 * QFontMetrics(grid.font()).horizontalAdvance(grid.Cells(0, 0)) - 1);
    const int w = grid.ColWidths(1);
    QCOMPARE(grid.ColWidths(18), w);

    // Rebuilds keep the user's sizes; a new master's row gets the default.
    grid.SetColWidths(5, 77);
    grid.SetRowHeights(2, 55);
    f.AddMaster(QStringLiteral("Вера"));
    f.main->LoadMasters(true);
    f.main->LoadDay(true, kSchedDay.addDays(1));
    QCOMPARE(grid.RowCount(), 5);
    QCOMPARE(grid.ColWidths(5), 77);
    QCOMPARE(grid.RowHeights(2), 55);
    QCOMPARE(grid.RowHeights(4), 3 * h);
    QCOMPARE(grid.Cells(5, 2), QString()); // nothing on the next day
    QCOMPARE(f.main->ScheduleDate(), kSchedDay.addDays(1));
}

// Shows the window at a fixed size and paints the grid into an image, then counts pixel colours
// inside and beside Anna's block.
void TestSchedule::greenBlocksArePainted()
{
    TMainFixture f(QStringLiteral("paint"));
    TMCStringGrid& grid = *f.main->Grid;
    // Without focus and with the current cell on Boris's row, no focus frame or selection colour
    // lies over Anna's block.
    grid.setFocusPolicy(Qt::NoFocus);
    f.main->resize(1175, 452);
    f.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.main.get()));
    grid.SetCol(10); // the current cell away from the blocks
    grid.SetRow(3);
    QImage image(grid.viewport()->size(), QImage::Format_ARGB32);
    grid.viewport()->render(&image);

    // The block is green over its whole rectangle and only there.
    const QRect block = grid.CellRect(3, 2);
    QVERIFY(block.width() > grid.ColWidths(3) * 3);
    int green = 0;
    int white = 0;
    // One pixel is skipped on each side so the grid lines at the block's borders are not counted.
    for (int x = block.left() + 1; x < block.right() - 1; ++x) {
        for (int y = block.top() + 1; y < block.bottom() - 1; ++y) {
            const QRgb c = image.pixel(x, y);
            green += isGreen(c);
            white += qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
        }
    }
    // E.g. a 200 by 60 block needs more than 197 * 57 / 2 = 5614 green pixels.
    QVERIFY(green > (block.width() - 3) * (block.height() - 3) / 2);
    QVERIFY(white > 10); // the text, white on green
    // Cells 2 and 7 sit just left and right of the block and must keep their normal background.
    QVERIFY(!isGreen(image.pixel(grid.CellRect(2, 2).center())));
    QVERIFY(!isGreen(image.pixel(grid.CellRect(7, 2).center())));
    // The image is kept in the temporary directory to be looked at when the check fails.
    image.save(TempDir() + QStringLiteral("/schedule.png"));
}

// The date cell opens the calendar dialog; Cancel keeps the day, Return moves to the chosen day
// and rebuilds the grid.
void TestSchedule::dateChangeThroughTheCalendar()
{
    TMainFixture f(QStringLiteral("calendar"));
    TMCStringGrid& grid = *f.main->Grid;
    f.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.main.get()));
    // Set before the date change to show that a user column width outlives the rebuild.
    grid.SetColWidths(4, 66);
    const QPoint dateCell = grid.CellRect(0, 0).center();
    QTest::mouseMove(grid.viewport(), dateCell);
    // Only the date cell shows the pointing hand; a work cell keeps the arrow.
    QCOMPARE(grid.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(grid.viewport(), grid.CellRect(3, 2).center());
    QCOMPARE(grid.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(f.ui->cd().OkButton()->text(), QStringLiteral("&ОК"));
    QCOMPARE(f.ui->cd().CancelButton()->text(), QStringLiteral("Отмена"));
    QCOMPARE(f.ui->cd().Calendar()->locale().language(), QLocale::Russian);

    {
        TOnModal cancel([](QWidget* w) {
            auto* cd = qobject_cast<TCalendarDialog*>(w);
            QVERIFY(cd);
            // The calendar opens on the day currently shown.
            QCOMPARE(cd->Calendar()->selectedDate(), kSchedDay);
            cd->Calendar()->setSelectedDate(kSchedDay.addDays(3));
            cd->CancelButton()->click();
        });
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, dateCell);
        QCOMPARE(cancel.Count(), 1);
    }
    QCOMPARE(f.main->ScheduleDate(), kSchedDay);

    {
        TOnModal confirm([](QWidget* w) {
            auto* cd = qobject_cast<TCalendarDialog*>(w);
            cd->Calendar()->setSelectedDate(kSchedDay.addDays(-1));
            QTest::keyClick(cd, Qt::Key_Return);
        });
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, dateCell);
        QCOMPARE(confirm.Count(), 1);
    }
    QCOMPARE(f.main->ScheduleDate(), kSchedDay.addDays(-1));
    QCOMPARE(grid.Cells(0, 0), QStringLiteral("04.07.2021"));
    QCOMPARE(grid.ColWidths(4), 66);

    // A click on a time label opens nothing.
    TOnModal none([](QWidget* w) { w->close(); });
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(4, 0).center());
    // Gives a queued open the time to happen before the count is read.
    QTest::qWait(50);
    QCOMPARE(none.Count(), 0);
}

// Drives the work editor directly, first over a stored work, then over a new, unsaved one.
void TestSchedule::editorOpensOnTheRow()
{
    TMainFixture f(QStringLiteral("editor"));
    // The lambda gives the editor row 2, Anna's row, as the row it works on.
    TfrmWrkEdit editor(
        *f.dm, f.main->Day, [] { return 2; }, f.main.get());
    QCOMPARE(editor.windowTitle(), QStringLiteral("Работа"));
    QCOMPARE(editor.dbeClntNm->accessibleName(), QStringLiteral("Имя"));
    QCOMPARE(editor.seTime->accessibleName(), QStringLiteral("Продолжительность"));
    QCOMPARE(editor.btDel->accessibleName(), QStringLiteral("Удалить эту работу..."));

    TDataSet& works = *f.dm->tbDT;
    QVERIFY(f.dm->LoadWork(f.cut));
    editor.Prepare();
    // Minutes shown as "h:mm", from one slot up to the end of the day.
    QCOMPARE(editor.seTime->value(), 120);
    QCOMPARE(editor.seTime->text(), QStringLiteral("2:00"));
    QCOMPARE(editor.seTime->minimum(), 60);
    // The work begins at 10:00 and the day ends at 18:00, so the longest duration is 8 * 60 = 480
    // minutes.
    QCOMPARE(editor.seTime->maximum(), 8 * 60);
    QVERIFY(editor.btDel->isEnabled());
    QCOMPARE(editor.ddtpBeginDT->dateTime(), hourOf(10));
    // The begin time cannot be changed in the editor.
    QVERIFY(!editor.ddtpBeginDT->isEnabled());
    // Prepare fills the controls without putting the record into edit.
    QCOMPARE(works.State(), TDataSetState::Browse); // opening is no change

    works.Append();
    works.SetValue(QStringLiteral("Mstr"), f.anna);
    works.SetValue(QStringLiteral("BeginDT"), hourOf(14));
    works.SetValue(QStringLiteral("EndDT"), hourOf(15));
    editor.Prepare();
    QCOMPARE(editor.seTime->text(), QStringLiteral("1:00"));
    // Begun at 14:00, the new work can last at most 18:00 - 14:00 = 4 hours.
    QCOMPARE(editor.seTime->maximum(), 4 * 60);
    // A work not yet stored cannot be deleted.
    QVERIFY(!editor.btDel->isEnabled());
    TOnModal typeName([&](QWidget* w) {
        QCOMPARE(w, &editor);
        // The name field has the focus when the editor opens.
        QCOMPARE(QApplication::focusWidget(), editor.dbeClntNm);
        QTest::keyClicks(editor.dbeClntNm, QStringLiteral("Vera"));
        QTest::keyClick(editor.dbeClntNm, Qt::Key_Return);
    });
    // The result is applied before the window closes: the work is stored.
    QCOMPARE(editor.ShowModal(ZeroDateTime()), int(TDM::mrOk));
    QCOMPARE(works.State(), TDataSetState::Browse);
    QCOMPARE(works.Value(QStringLiteral("ClntNm")).toString(), QStringLiteral("Vera"));
    QCOMPARE(works.Value(QStringLiteral("BeginDT")).toDateTime(), hourOf(14));
}

// Each row sets up a work on Anna's row, sets the duration to a number of hours, and gives the
// expected message and the EndDT after the change.
void TestSchedule::durationCheck_data()
{
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<int>("hours");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("endAfter");

    // Анна has 10:00-12:00 stored; the row under test is hers. The longest duration ends at
    // the day's end.
    QTest::newRow("past the end of the day") << 16 << 17 << true << 3 << QString() << 18;
    // 8:00 plus 5 hours ends at 13:00 and passes over Anna's 10:00-12:00 work without a message.
    QTest::newRow("end cell free, the cells between are not checked")
        << 8 << 9 << true << 5 << QString() << 13;
    // 8:00 plus 2 hours ends at exactly 10:00, where Anna's work begins, and is accepted.
    QTest::newRow("ending where another begins") << 8 << 9 << true << 2 << QString() << 10;
    // 9:00 plus 2 hours would end at 11:00, inside Anna's work: the busy message names 11:00, and
    // the end stays at 10:00.
    QTest::newRow("end in another work's cell")
        << 9 << 10 << true << 2 << QStringLiteral("В 11:00 мастер занят.") << 10;
    // The stored work itself: lengthening it over its own cells to 13:00 is no conflict.
    QTest::newRow("own cells: longer") << 10 << 12 << false << 3 << QString() << 13;
    QTest::newRow("own cells: shorter") << 10 << 12 << false << 1 << QString() << 11;
}

void TestSchedule::durationCheck()
{
    QFETCH(int, begin);
    QFETCH(int, end);
    QFETCH(bool, isNew);
    QFETCH(int, hours);
    QFETCH(QString, message);
    QFETCH(int, endAfter);

    TMainFixture f(QStringLiteral("duration"));
    TfrmWrkEdit editor(
        *f.dm, f.main->Day, [] { return 2; }, f.main.get());
    TDataSet& works = *f.dm->tbDT;
    // New rows are appended unsaved; the other rows load the stored 10:00-12:00 work.
    if (isNew) {
        works.Append();
        works.SetValue(QStringLiteral("Mstr"), f.anna);
        works.SetValue(QStringLiteral("BeginDT"), hourOf(begin));
        works.SetValue(QStringLiteral("EndDT"), hourOf(end));
    } else {
        QVERIFY(f.dm->LoadWork(f.cut));
    }
    editor.Prepare();
    editor.show();
    const int before = editor.seTime->value();
    QString shown;
    // Answers any message box with Ok and records its text, left empty when none appears.
    auto answer = schedtest::answerMessage(shown, QMessageBox::Ok);
    editor.seTime->setValue(hours * 60);
    QCOMPARE(shown, message);
    QCOMPARE(editor.seTime->value(),
             message.isEmpty() ? std::min(hours * 60, editor.seTime->maximum()) : before);
    // The record's EndDT and the editor's end field must agree after the change.
    QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(), hourOf(endAfter));
    QCOMPARE(editor.ddtpEndDT->dateTime(), hourOf(endAfter));
    editor.hide();
    // Drops the appended record or the edit, so the data set is left as the fixture built it.
    works.Cancel();
}

// The delete button asks first: No leaves the editor open, Yes deletes the work and closes the
// editor with mrAbort.
void TestSchedule::deleteAsksFirst()
{
    TMainFixture f(QStringLiteral("delete"));
    TfrmWrkEdit editor(
        *f.dm, f.main->Day, [] { return 2; }, f.main.get());
    QVERIFY(f.dm->LoadWork(f.cut));
    QString first;
    QString second;
    bool stillOpen = false;
    TOnModal inEditor([&](QWidget*) {
        {
            auto no = schedtest::answerMessage(first, QMessageBox::No);
            editor.btDel->click();
        }
        stillOpen = editor.isVisible();
        auto yes = schedtest::answerMessage(second, QMessageBox::Yes);
        editor.btDel->click();
    });
    // The argument is the begin time of the stored work, 10:00.
    QCOMPARE(editor.ShowModal(hourOf(10)), int(TDM::mrAbort));
    QVERIFY(stillOpen);
    QCOMPARE(first, QStringLiteral("Отметить время\n с 05.07.2021 10:00 по 05.07.2021 "
                                   "12:00\n как свободное?"));
    // After Yes the work is gone from the data set.
    QVERIFY(!f.dm->tbDT->Locate(QStringLiteral("DTID"), f.cut));
    // Both clicks ask the same question.
    QCOMPARE(second, first);
}

// The way codes are used by the switch in closingWays; only Return gives mrOk.
void TestSchedule::closingWays_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("result");
    QTest::newRow("Return") << 0 << int(TDM::mrOk);
    QTest::newRow("Escape") << 1 << int(TDM::mrCancel);
    QTest::newRow("close box") << 2 << int(TDM::mrCancel);
    QTest::newRow("Отмена") << 3 << int(TDM::mrCancel);
}

void TestSchedule::closingWays()
{
    QFETCH(int, way);
    QFETCH(int, result);
    TMainFixture f(QStringLiteral("closing"));
    TfrmWrkEdit editor(
        *f.dm, f.main->Day, [] { return 2; }, f.main.get());
    QVERIFY(f.dm->LoadWork(f.cut));
    TOnModal close([&](QWidget*) {
        switch (way) {
        case 0:
            // Return in the phone field closes with mrOk, the same as in the name field.
            QTest::keyClick(editor.dbeClntTel, Qt::Key_Return);
            break;
        case 1:
            QTest::keyClick(&editor, Qt::Key_Escape);
            break;
        case 2:
            editor.close();
            break;
        default:
            editor.btCancel->click();
        }
    });
    QCOMPARE(editor.ShowModal(hourOf(10)), result);
    // After every way of closing, the record is out of edit: either posted or cancelled.
    QCOMPARE(f.dm->tbDT->State(), TDataSetState::Browse);
}

// Writes a window's and a grid's placement to an ini file, reads them back and restores them onto
// fresh widgets with the same screen size.
void TestSchedule::placementRoundTrip()
{
    const QString file = NewCaseDir(QStringLiteral("placement")) + QStringLiteral("/Vistemar.ini");
    TStringGrid savedGrid;
    savedGrid.SetColCount(3);
    savedGrid.SetRowCount(3);
    savedGrid.SetColWidths(1, 111);
    savedGrid.SetRowHeights(2, 42);
    savedGrid.resize(400, 300);
    QWidget form;
    form.move(30, 40);
    form.resize(500, 350);
    {
        // The inner block ends this writer before the file is opened again for reading.
        TIniFile ini(file, true);
        SavePlacement(&form, &ini, QStringLiteral("MainWindow"), QStringLiteral("MainForm"),
                      QSize(1920, 1080));
        SavePlacement(&savedGrid, &ini, QStringLiteral("MainWindow"), QStringLiteral("Grid"),
                      QSize(1920, 1080));
        // With an empty section nothing is written, so no section "X" appears.
        SavePlacement(&form, &ini, QString(), QStringLiteral("X")); // no section: nothing
        // All saves leave nothing pending; each is written to the file at once.
        QVERIFY(!ini.HasPendingChanges());
    }
    TIniFile ini(file);
    // Keys are the name, a dash and the field, e.g. "MainForm-ScrX" holds the saved screen width.
    QCOMPARE(ini.ReadInteger(QStringLiteral("MainWindow"), QStringLiteral("MainForm-ScrX"), 0),
             1920);
    QCOMPARE(ini.ReadInteger(QStringLiteral("MainWindow"), QStringLiteral("MainForm-WndState"), -1),
             0);
    QCOMPARE(ini.ReadInteger(QStringLiteral("MainWindow"), QStringLiteral("Grid-col-1"), 0), 111);
    QCOMPARE(ini.ReadInteger(QStringLiteral("MainWindow"), QStringLiteral("Grid-row-2"), 0), 42);
    // The grid's entries hold column widths and row heights, but no screen width.
    QVERIFY(!ini.ValueExists(QStringLiteral("MainWindow"), QStringLiteral("Grid-ScrX")));
    QVERIFY(!ini.SectionExists(QStringLiteral("X")));

    QWidget other;
    RestorePlacement(&other, &ini, QStringLiteral("MainWindow"), QStringLiteral("MainForm"),
                     QSize(1920, 1080));
    // Same screen size as at saving, so position and size come back unscaled.
    QCOMPARE(other.pos(), QPoint(30, 40));
    QCOMPARE(other.size(), QSize(500, 350));
    TStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.resize(400, 300);
    RestorePlacement(&grid, &ini, QStringLiteral("MainWindow"), QStringLiteral("Grid"));
    QCOMPARE(grid.ColWidths(1), 111);
    QCOMPARE(grid.RowHeights(2), 42);
}

// Each row gives the seven saved values, the current screen, and the expected geometry or a
// maximised window.
void TestSchedule::windowPlacementScales_data()
{
    QTest::addColumn<QString>("saved"); // PsX PsY SzX SzY ScrX ScrY WndState
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<bool>("maximised");

    // Scaled by screen ratio: 960*1280/1920 = 640, 540*1024/1080 = 512, 800*1280/1920 = 533,
    // 400*1024/1080 = 379.
    QTest::newRow("1920x1080 to 1280x1024")
        << "960 540 800 400 1920 1080 0" << QSize(1280, 1024) << QRect(640, 512, 533, 379) << false;
    QTest::newRow("wider than the screen is cut")
        << "0 0 3000 2000 1280 1024 0" << QSize(1280, 1024) << QRect(0, 0, 1280, 1024) << false;
    QTest::newRow("negative position becomes 0")
        << "-20 -5 500 300 1280 1024 0" << QSize(1280, 1024) << QRect(0, 0, 500, 300) << false;
    // A file edited by hand, or saved with a screen that is gone: kept wholly on the screen.
    QTest::newRow("far off the screen comes back")
        << "30000 30000 500 300 0 0 0" << QSize(1280, 1024) << QRect(780, 724, 500, 300) << false;
    QTest::newRow("hanging over the right edge")
        << "1000 10 500 300 1280 1024 0" << QSize(1280, 1024) << QRect(780, 10, 500, 300) << false;
    QTest::newRow("no saved screen: no scaling")
        << "100 100 500 300 0 0 0" << QSize(1280, 1024) << QRect(100, 100, 500, 300) << false;
    // WndState 2 restores a maximised window; its rectangle is not compared.
    QTest::newRow("maximised") << "10 10 500 300 1280 1024 2" << QSize(1280, 1024)
                               << QRect(10, 10, 500, 300) << true;
    QTest::newRow("minimised opens normal")
        << "10 10 500 300 1280 1024 1" << QSize(1280, 1024) << QRect(10, 10, 500, 300) << false;
}

void TestSchedule::windowPlacementScales()
{
    QFETCH(QString, saved);
    QFETCH(QSize, screen);
    QFETCH(QRect, expected);
    QFETCH(bool, maximised);

    TIniFile ini(NewCaseDir(QStringLiteral("scale")) + QStringLiteral("/Vistemar.ini"), true);
    const QStringList names{QStringLiteral("PsX"),     QStringLiteral("PsY"),
                            QStringLiteral("SzX"),     QStringLiteral("SzY"),
                            QStringLiteral("ScrX"),    QStringLiteral("ScrY"),
                            QStringLiteral("WndState")};
    // The values split in the order of names, so values[i] pairs with names[i].
    const QStringList values = saved.split(QLatin1Char(' '));
    for (int i = 0; i < names.size(); ++i)
        ini.WriteInteger(QStringLiteral("MainWindow"), QStringLiteral("MainForm-") + names[i],
                         values[i].toInt());
    QWidget form;
    form.resize(100, 100);
    RestorePlacement(&form, &ini, QStringLiteral("MainWindow"), QStringLiteral("MainForm"), screen);
    QCOMPARE(form.isMaximized(), maximised);
    // Whatever WndState was saved, the window never comes back minimised.
    QCOMPARE(bool(form.windowState() & Qt::WindowMinimized), false);
    if (!maximised)
        QCOMPARE(QRect(form.pos(), form.size()), expected);
}

// The saved grid was 1000 by 400; the grid is now 500 by 800, so widths scale with width and
// heights with height.
void TestSchedule::gridPlacementScales()
{
    TIniFile ini(NewCaseDir(QStringLiteral("gridscale")) + QStringLiteral("/Vistemar.ini"), true);
    const QString s = QStringLiteral("MainWindow");
    ini.WriteInteger(s, QStringLiteral("Grid-SzX"), 1000);
    ini.WriteInteger(s, QStringLiteral("Grid-SzY"), 400);
    ini.WriteInteger(s, QStringLiteral("Grid-col-0"), 100);
    ini.WriteInteger(s, QStringLiteral("Grid-col-1"), 15);
    ini.WriteInteger(s, QStringLiteral("Grid-row-1"), 40);
    TStringGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.SetColWidths(2, 64);
    grid.resize(500, 800);
    RestorePlacement(&grid, &ini, s, QStringLiteral("Grid"));
    QCOMPARE(grid.ColWidths(0), 50);  // 100 x 500 / 1000
    QCOMPARE(grid.ColWidths(1), 10);  // 7 is below the least width
    QCOMPARE(grid.ColWidths(2), 64);  // nothing saved: kept
    QCOMPARE(grid.RowHeights(1), 80); // 40 x 800 / 400
}

// A second data module over the same database file writes works and queue changes that the main
// window must pick up by itself.
void TestSchedule::otherWorkstationsChangesAppear()
{
    // Another data module on the same file is another workstation: its stored work and its
    // change of a queue row reach this window without anyone pressing a key.
    TMainFixture f(QStringLiteral("schedule-live"));
    TParams p;
    p.Set(QStringLiteral("dt"), f.cut);
    p.Set(QStringLiteral("a"), hourOf(7));
    const QString addNtf = QStringLiteral(
        "INSERT INTO tbNtf (DT, Recv, Sbj, Msg, ADt, SDt, Sts) VALUES (:dt, 'a@b.c', 's', 'm', "
        ":a, :a, 0);");
    // Two queue rows for the fixture's work, created at 7:00 and 8:00; the older one is made
    // current so the refresh later can be checked to keep the row.
    const int older = f.dm->DB->ExecuteInsert(addNtf, p, QStringLiteral("NtfID")).toInt();
    p.Set(QStringLiteral("a"), hourOf(8));
    f.dm->DB->ExecuteInsert(addNtf, p, QStringLiteral("NtfID"));
    f.dm->tbNtf->Refresh();
    QVERIFY(f.dm->tbNtf->Locate(QStringLiteral("NtfID"), older));
    // indexOf gives a qsizetype; a result above 0 shows Boris has a master row.
    const int row = int(f.main->Day.RowMstrID.indexOf(f.boris));
    QVERIFY(row > 0);
    const auto shown = [&f, row](int id) {
        for (int c = 1; c < f.main->Day.ColCount(); ++c) {
            if (f.main->Day.DTIDAt(c, row) == id)
                return true;
        }
        return false;
    };

    auto other = f.Connect();
    TDataSet& works = *other->tbDT;
    works.Append();
    works.SetValue(QStringLiteral("Mstr"), f.boris);
    works.SetValue(QStringLiteral("BeginDT"), hourOf(14));
    works.SetValue(QStringLiteral("EndDT"), hourOf(15));
    works.SetValue(QStringLiteral("Txt"), QStringLiteral("укладка"));
    // ZeroDateTime is given as the begin time, the same as for a work not stored before.
    QVERIFY(other->SaveWorkChecked(ZeroDateTime()));
    const int added = works.Value(QStringLiteral("DTID")).toInt();
    // Stored by the other module, the work is not yet on this window's day.
    QVERIFY(added > 0 && !shown(added));
    // The window reads the change within two seconds without any input.
    QTRY_VERIFY_WITH_TIMEOUT(shown(added), 2000);

    // Behind a modal window the day stays as it is; it is read when the window closes.
    QDialog modal(f.main.get());
    // While the modal dialog is shown, the day is not read again.
    modal.setModal(true);
    modal.show();
    works.Append();
    works.SetValue(QStringLiteral("Mstr"), f.boris);
    works.SetValue(QStringLiteral("BeginDT"), hourOf(15));
    works.SetValue(QStringLiteral("EndDT"), hourOf(16));
    QVERIFY(other->SaveWorkChecked(ZeroDateTime()));
    const int behind = works.Value(QStringLiteral("DTID")).toInt();
    // Over a second passes and the work stored behind the dialog is still not shown.
    QTest::qWait(1200);
    QVERIFY(!shown(behind));
    modal.hide();
    // Once the dialog is hidden the day is read and the work appears.
    QTRY_VERIFY_WITH_TIMEOUT(shown(behind), 2000);

    // The queue is read again when its tab is shown, on the same row.
    TParams sts;
    sts.Set(QStringLiteral("id"), older);
    QCOMPARE(
        other->DB->ExecuteUpdate(QStringLiteral("UPDATE tbNtf SET Sts = 2 WHERE NtfID = :id"), sts),
        1);
    // Over a second passes; the queue is not read while its tab is not shown, so Sts is still 0
    // here.
    QTest::qWait(1200);
    QCOMPARE(f.dm->tbNtf->Value(QStringLiteral("Sts")).toInt(), 0);
    f.main->show();
    // Showing the queue tab reads the queue again, and the current row stays on the older entry.
    f.main->pcMain->setCurrentWidget(f.main->tsNtf);
    QTRY_COMPARE_WITH_TIMEOUT(f.dm->tbNtf->Value(QStringLiteral("Sts")).toInt(), 2, 2000);
    QCOMPARE(f.dm->tbNtf->Value(QStringLiteral("NtfID")).toInt(), older);
    QCOMPARE(
        other->DB->ExecuteUpdate(QStringLiteral("UPDATE tbNtf SET Sts = 3 WHERE NtfID = :id"), sts),
        1);
    // With the tab shown, a later change arrives within two seconds without switching tabs.
    QTRY_COMPARE_WITH_TIMEOUT(f.dm->tbNtf->Value(QStringLiteral("Sts")).toInt(), 3, 2000);
}

// Runs the restart case once with a normal window and once with a maximised one.
void TestSchedule::placementSurvivesRestart_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("normal") << false;
    QTest::newRow("maximised") << true;
}

// The main window writes its placement and the grid's when it goes and restores both when
// it is shown the next time, also when it was maximised.
void TestSchedule::placementSurvivesRestart()
{
    QFETCH(bool, maximised);
    TMainFixture f(QStringLiteral("restart"));
    f.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.main.get()));
    // The available area of the screen the window is on, excluding panels.
    const QSize screen = f.main->screen()->availableGeometry().size();
    if (maximised) {
        f.main->showMaximized();
        // Maximising may happen later than the call, so the test waits until it has taken effect
        // within the screen.
        QTRY_VERIFY(f.main->isMaximized() && f.main->width() <= screen.width());
    } else {
        f.main->resize(screen.width() / 2, screen.height() / 2);
    }
    // The grid's size is recorded before the window goes, to compare after the restart.
    const QSize gridSize = f.main->Grid->size();
    f.main->Grid->SetColWidths(5, 77);
    f.main->Grid->SetRowHeights(2, 55);
    // Destroys the window, which writes its placement and the grid's.
    f.main.reset();

    // A new window over the same data module and user settings stands for the next start.
    f.main = std::make_unique<TfrmMain>(*f.dm, *f.ui);
    f.main->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.main.get()));
    QCOMPARE(f.main->isMaximized(), maximised);
    // The grid can reach its final size only after later resizes, so the comparison is retried.
    QTRY_COMPARE(f.main->Grid->size(), gridSize);
    QTest::qWait(100); // a late resize of the window must not scale the sizes again
    QCOMPARE(f.main->Grid->ColWidths(5), 77);
    QCOMPARE(f.main->Grid->RowHeights(2), 55);
}

// Builds the test's main with a QApplication, as the widgets need.
VISTEMAR_TEST_MAIN(TestSchedule, QApplication)
#include "tst_schedule.moc"
