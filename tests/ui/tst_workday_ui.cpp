// The salon's own day in the windows (offscreen, and in a real window under Xvfb): the
// settings group "Рабочий день", the grid of another day, durations in slot steps, the
// masters' hours in "График работы", grey hours and the question they ask.

#include "../data/SchedFixture.h"
#include "core/Clock.h"
#include "data/MstrHours.h"
#include "schedtestutil.h"
#include "ui/frm_Cfg.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_HdBk.h"
#include "ui/frm_Main.h"
#include "ui/frm_MstrHrs.h"
#include "ui/frm_WrkEdit.h"
#include "ui/mcgrid.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

using namespace vistemar;
using namespace vistemar::test;
using schedtest::TOnModal;

namespace {

const QString kQuestion = QStringLiteral("Мастер в это время не работает. Всё равно записать?");

// The program's windows over a database with two masters, as start-up makes them; the
// clock stands at 08:00 of kSchedDay (a Monday).
struct TWindows : TSchedFixture
{
    int anna = 0;
    int boris = 0;
    std::unique_ptr<TDMUi> ui;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TfrmCfg> cfg;
    std::unique_ptr<TfrmWrkEdit> editor;

    explicit TWindows(const QString& name, const QString& day = {})
        : TSchedFixture(name)
    {
        files.UserCfgDir = NewCaseDir(name + QStringLiteral("-user")) + QLatin1Char('/');
        anna = AddMaster(QStringLiteral("Анна"));
        boris = AddMaster(QStringLiteral("Борис"));
        if (!day.isEmpty())
            SetDay(*dm, day);
        Clock::SetFixedNow(hourOf(8));
        ui = std::make_unique<TDMUi>(*dm);
        main = std::make_unique<TfrmMain>(*dm, *ui);
        cfg = std::make_unique<TfrmCfg>(*dm, *ui, main.get());
        main->SetCfgForm(cfg.get());
        editor = std::make_unique<TfrmWrkEdit>(
            *dm, main->Day, [m = main.get()] { return m->GridRow(); }, main.get());
        main->frmWrkEdit = editor.get();
        new TfrmHdBk(main.get()); // the masters' handbook, owned by the main window
    }
    ~TWindows()
    {
        editor.reset();
        cfg.reset();
        main.reset();
        Clock::ClearFixedNow();
    }

    // Stores a working day ("08:00 20:00 30") in the shared settings of `module`.
    static void SetDay(TDM& module, const QString& day)
    {
        const QStringList p = day.split(u' ');
        const auto minutes = [](const QString& hm) {
            return hm.left(2).toInt() * 60 + hm.mid(3, 2).toInt();
        };
        module.LoadCfg(true);
        SaveWorkDay({minutes(p[0]), minutes(p[1]), p[2].toInt()}, *module.CfgIni);
        module.SaveCfg();
    }

    int RowOf(int master) const { return int(main->Day.RowMstrID.indexOf(master)); }

    void ShowMain()
    {
        main->resize(1175, 452);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        for (int c = 1; c < main->Grid->ColCount(); ++c)
            main->Grid->SetColWidths(c, 30); // every column in view
    }

    // A double click inside the cell, away from its borders, as a person makes it.
    void DblClick(int col, int row)
    {
        TMCStringGrid& grid = *main->Grid;
        const QRect cell = grid.CellRect(col, row);
        const QPoint p(cell.left() + 5, cell.center().y());
        QVERIFY(grid.viewport()->rect().contains(p));
        QTest::mouseMove(grid.viewport(), p);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, p);
    }

    QColor PixelOf(int col, int row)
    {
        TMCStringGrid& grid = *main->Grid;
        QImage image(grid.viewport()->size(), QImage::Format_ARGB32);
        grid.viewport()->render(&image);
        const QRect cell = grid.CellRect(col, row);
        return image.pixelColor(cell.left() + 2, cell.bottom() - 2);
    }
};

QString accessibleName(QObject* o)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString sharedDay(TDM& dm)
{
    QSqlQuery q = dm.DB->Execute(QStringLiteral("SELECT Cfg FROM tbCfg;"));
    TIniStore ini;
    ini.SetText(q.next() ? q.value(0).toString() : QString());
    return ini.SectionExists(QStringLiteral("Day"))
               ? ini.ReadString(QStringLiteral("Day"), QStringLiteral("Begin")) + u' ' +
                     ini.ReadString(QStringLiteral("Day"), QStringLiteral("End")) + u' ' +
                     ini.ReadString(QStringLiteral("Day"), QStringLiteral("Slot"))
               : QStringLiteral("none");
}

// Types the digits of a time ("0800") into a time field entered with Tab (which selects its
// hours), as a person does.
void typeTime(QTimeEdit* edit, const QString& digits)
{
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, digits);
}

} // namespace

class TestWorkDayUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clerkSetsTheDayBooksAndGivesADayOff();
    void settingsGroupRefusesADayItCannotShow();
    void otherWorkstationsDayShowsAtOnce();
    void greyHoursAskBeforeBooking();
    void durationReachingTimeOffAsks();
    void hoursWindowEditsWeekAndExceptions();
    void handbookOpensTheCurrentMastersHours();
};

// What a clerk does: the day becomes 08:00-20:00 in half hours, a work 10:30-12:00 is
// booked, and a master gets Thursdays off and a grey row on Thursday.
void TestWorkDayUi::clerkSetsTheDayBooksAndGivesADayOff()
{
    TWindows w(QStringLiteral("clerk"));
    w.ShowMain();
    QCOMPARE(w.main->Grid->ColCount(), 19);

    {
        TOnModal settings([&](QWidget*) {
            typeTime(w.cfg->edDayBgn, QStringLiteral("0800"));
            typeTime(w.cfg->edDayEnd, QStringLiteral("2000"));
            w.cfg->cmbSlot->setFocus();
            QTest::keyClicks(w.cfg->cmbSlot, QStringLiteral("30"));
            QTest::keyClick(w.cfg->cmbSlot, Qt::Key_Return);
        });
        w.main->tbCfg->click();
        QCOMPARE(settings.Count(), 1);
    }
    QCOMPARE(sharedDay(*w.dm), QStringLiteral("08:00 20:00 30"));
    TMCStringGrid& grid = *w.main->Grid;
    QCOMPARE(grid.ColCount(), 49);
    QCOMPARE(grid.Cells(1, 0), QStringLiteral("08:00"));
    QCOMPARE(grid.Cells(10, 0), QStringLiteral("10:30"));
    QCOMPARE(grid.Cells(48, 0), QStringLiteral("20:00"));
    for (int c = 1; c < grid.ColCount(); ++c)
        grid.SetColWidths(c, 30);

    // 10:30, one hour at first; one step up makes it 1:30, to 12:00.
    const int row = w.RowOf(w.anna);
    {
        QString duration;
        TOnModal book([&](QWidget*) {
            QTest::keyClicks(w.editor->dbeClntNm, QStringLiteral("Vera"));
            w.editor->seTime->setFocus();
            QTest::keyClick(w.editor->seTime, Qt::Key_Up);
            duration = w.editor->seTime->text();
            QTest::keyClick(w.editor->seTime, Qt::Key_Return);
        });
        w.DblClick(11, row);
        QCOMPARE(book.Count(), 1);
        QCOMPARE(duration, QStringLiteral("1:30"));
    }
    const int id = w.main->Day.DTIDAt(11, row);
    QVERIFY(id != 0);
    for (int c = 10; c <= 17; ++c)
        QCOMPARE(w.main->Day.DTIDAt(c, row), (c >= 11 && c <= 16) ? id : 0);
    QVERIFY(w.dm->LoadWork(id));
    QCOMPARE(w.dm->tbDT->Value(QStringLiteral("EndDT")).toDateTime(), hourOf(12));

    // Thursdays off: the row is grey on Thursday, not on Monday.
    {
        TfrmMstrHrs hours(*w.dm, w.main.get());
        TOnModal week([&](QWidget*) {
            hours.cbDay[3]->setFocus();
            QTest::keyClick(hours.cbDay[3], Qt::Key_Space);
            QTest::keyClick(&hours, Qt::Key_Return);
        });
        QCOMPARE(hours.ShowModal(w.anna, QStringLiteral("Анна")), int(QDialog::Accepted));
    }
    const QColor grey = TfrmMain::OffTimeColor();
    w.main->LoadDay(true, kSchedDay.addDays(3));
    QCOMPARE(w.PixelOf(5, row), grey);
    QCOMPARE(w.PixelOf(20, row), grey);
    QVERIFY(w.PixelOf(5, w.RowOf(w.boris)) != grey);
    w.main->LoadDay(true, kSchedDay);
    QVERIFY(w.PixelOf(5, row) != grey);
}

void TestWorkDayUi::settingsGroupRefusesADayItCannotShow()
{
    TWindows w(QStringLiteral("settings"));
    TfrmCfg& f = *w.cfg;
    QCOMPARE(accessibleName(f.gbDay), QStringLiteral("Рабочий день"));
    QCOMPARE(accessibleName(f.edDayBgn), QStringLiteral("Начало дня:"));
    QCOMPARE(accessibleName(f.edDayEnd), QStringLiteral("Конец дня:"));
    QCOMPARE(f.cmbSlot->accessibleName(), QStringLiteral("Шаг сетки, минут:"));
    QCOMPARE(accessibleName(f.cmbSlot), QStringLiteral("60")); // a list tells its value
    QCOMPARE(f.lbSlot->buddy(), f.cmbSlot);
    QCOMPARE(f.edDayBgn->time(), QTime(9, 0));
    QCOMPARE(f.edDayEnd->time(), QTime(18, 0));
    QCOMPARE(f.cmbSlot->currentText(), QStringLiteral("60"));
    QCOMPARE(f.width(), 667);
    // The day is the salon's, not the notifications': it stays enabled with them off.
    QVERIFY(!f.cbNtfEnable->isChecked());
    QVERIFY(f.gbDay->isEnabled());

    // Opening and closing stores no day: a database without one goes on as before.
    {
        TOnModal close([&](QWidget*) { f.btOK->click(); });
        f.ShowModal();
    }
    QCOMPARE(sharedDay(*w.dm), QStringLiteral("none"));

    // A day ending before it begins is refused with the reason; the window stays with what
    // was typed, whichever way it is closed, until the day can be used.
    QString message;
    bool stayed = false;
    QTime typedEnd;
    TOnModal edit([&](QWidget*) {
        f.edDayBgn->setTime(QTime(10, 0));
        f.edDayEnd->setTime(QTime(9, 0));
        {
            auto answer = schedtest::answerMessage(message, QMessageBox::Ok);
            QTest::keyClick(&f, Qt::Key_Escape);
        }
        stayed = f.isVisible();
        typedEnd = f.edDayEnd->time();
        f.edDayEnd->setTime(QTime(21, 0));
        f.cmbSlot->setCurrentIndex(f.cmbSlot->findText(QStringLiteral("15")));
        f.btOK->click();
    });
    f.ShowModal();
    QCOMPARE(edit.Count(), 1);
    QVERIFY(stayed);
    QCOMPARE(message, QStringLiteral("Конец дня должен быть позже начала дня."));
    QCOMPARE(typedEnd, QTime(9, 0));
    QCOMPARE(sharedDay(*w.dm), QStringLiteral("10:00 21:00 15"));
}

void TestWorkDayUi::otherWorkstationsDayShowsAtOnce()
{
    TWindows w(QStringLiteral("live"), QStringLiteral("08:00 20:00 30"));
    TMCStringGrid& grid = *w.main->Grid;
    QCOMPARE(grid.ColCount(), 49);
    grid.SetRowHeights(2, 55);
    const int work = w.StoreWork(w.anna, hourOf(11), hourOf(12), QStringLiteral("стрижка"));

    auto other = w.Connect();
    TWindows::SetDay(*other, QStringLiteral("10:00 21:00 15"));
    QTRY_COMPARE_WITH_TIMEOUT(grid.ColCount(), 89, 3000);
    QCOMPARE(grid.Cells(1, 0), QStringLiteral("10:00"));
    QCOMPARE(grid.Cells(6, 0), QStringLiteral("11:00")); // hourly labels
    QCOMPARE(grid.Cells(88, 0), QStringLiteral("21:00"));
    QCOMPARE(grid.RowHeights(2), 55); // the rows keep the user's heights
    QCOMPARE(w.main->Day.DTIDAt(9, w.RowOf(w.anna)), work);
    QCOMPARE(w.main->ScheduleDate(), kSchedDay);
    // Columns a quarter wide: an hour is as wide as before.
    QVERIFY(grid.ColWidths(5) < grid.ColWidths(0));
}

void TestWorkDayUi::greyHoursAskBeforeBooking()
{
    TWindows w(QStringLiteral("grey"));
    TMstrSchedule off;
    off.Exceptions = {{kSchedDay, {false, 0, 0}}}; // Борис has this Monday off
    SaveMstrSchedule(*w.dm->DB, w.boris, kSchedDay, off);
    TMstrSchedule late;
    late.Week[0] = TWorkHours{true, 12 * 60, 18 * 60}; // Анна begins at 12:00 on Mondays
    SaveMstrSchedule(*w.dm->DB, w.anna, kSchedDay, late);
    const int booked = w.StoreWork(w.boris, hourOf(10), hourOf(11), QStringLiteral("стрижка"));
    w.main->LoadDay(true, kSchedDay);
    w.ShowMain();
    const int anna = w.RowOf(w.anna);
    const int boris = w.RowOf(w.boris);

    // A row of a day off keeps its place, grey; a work stays green on it.
    const QColor grey = TfrmMain::OffTimeColor();
    QCOMPARE(w.PixelOf(1, boris), grey);
    QCOMPARE(w.PixelOf(18, boris), grey);
    QCOMPARE(w.PixelOf(3, boris), QColor(0, 128, 0));
    QCOMPARE(w.PixelOf(5, anna), grey);  // 11:00
    QVERIFY(w.PixelOf(7, anna) != grey); // 12:00
    QVERIFY(grey != QColor(Qt::white) && grey != QColor(0, 128, 0));

    // A grey hour asks first; "Нет", the default, books nothing.
    QString text;
    bool noByDefault = false;
    TOnModal no([&](QWidget* box) {
        auto* m = qobject_cast<QMessageBox*>(box);
        QVERIFY(m);
        text = m->text();
        noByDefault = m->defaultButton() == m->button(QMessageBox::No);
        QTest::keyClick(m, Qt::Key_Return);
    });
    w.DblClick(7, boris);
    QCOMPARE(no.Count(), 1);
    QCOMPARE(text, kQuestion);
    QVERIFY(noByDefault);
    QCOMPARE(w.dm->tbDT->State(), TDataSetState::Browse);
    QCOMPARE(w.main->Day.DTIDAt(7, boris), 0);

    // "Да" opens the editor on a new work there.
    QDateTime begin;
    std::unique_ptr<TOnModal> inEditor;
    TOnModal yes([&](QWidget* box) {
        inEditor = std::make_unique<TOnModal>([&](QWidget* editor) {
            begin = w.dm->tbDT->Value(QStringLiteral("BeginDT")).toDateTime();
            QTest::keyClick(editor, Qt::Key_Escape);
        });
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    w.DblClick(5, anna);
    QCOMPARE(yes.Count(), 1);
    QVERIFY(inEditor && inEditor->Count() == 1);
    QCOMPARE(begin, hourOf(11));
    QCOMPARE(w.dm->tbDT->State(), TDataSetState::Browse);

    // A work in grey hours opens without a question.
    TOnModal open([&](QWidget* modal) {
        begin = w.dm->tbDT->Value(QStringLiteral("BeginDT")).toDateTime();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    w.DblClick(4, boris);
    QCOMPARE(open.Count(), 1);
    QCOMPARE(w.dm->tbDT->Value(QStringLiteral("DTID")).toInt(), booked);
}

void TestWorkDayUi::durationReachingTimeOffAsks()
{
    TWindows w(QStringLiteral("reach"), QStringLiteral("08:00 20:00 30"));
    TMstrSchedule early;
    early.Week[0] = TWorkHours{true, 8 * 60, 15 * 60}; // Анна leaves at 15:00 on Mondays
    SaveMstrSchedule(*w.dm->DB, w.anna, kSchedDay, early);
    w.StoreWork(w.anna, hourOf(16), hourOf(16).addSecs(30 * 60)); // 16:00-16:30
    w.main->LoadDay(true, kSchedDay);
    const int row = w.RowOf(w.anna);
    w.main->Grid->SetRow(row);

    TDataSet& works = *w.dm->tbDT;
    works.Append();
    works.SetValue(QStringLiteral("Mstr"), w.anna);
    works.SetValue(QStringLiteral("BeginDT"), hourOf(14));
    works.SetValue(QStringLiteral("EndDT"), hourOf(15));
    w.editor->Prepare();
    w.editor->show();
    QCOMPARE(w.editor->seTime->text(), QStringLiteral("1:00"));
    QCOMPARE(w.editor->seTime->singleStep(), 30);
    QCOMPARE(w.editor->seTime->maximum(), 6 * 60); // to the day's end, 20:00

    QString text;
    {
        auto no = schedtest::answerMessage(text, QMessageBox::No);
        w.editor->seTime->stepUp();
    }
    QCOMPARE(text, kQuestion);
    QCOMPARE(w.editor->seTime->text(), QStringLiteral("1:00"));
    QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(), hourOf(15));
    {
        auto yes = schedtest::answerMessage(text, QMessageBox::Yes);
        w.editor->seTime->stepUp();
    }
    QCOMPARE(w.editor->seTime->text(), QStringLiteral("1:30"));
    QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(), hourOf(15).addSecs(30 * 60));
    // The quick check on half hours: 16:30 lies in the next work's cells.
    {
        auto ok = schedtest::answerMessage(text, QMessageBox::Ok);
        w.editor->seTime->setValue(150);
    }
    QCOMPARE(text, QStringLiteral("В 16:30 мастер занят."));
    QCOMPARE(w.editor->seTime->text(), QStringLiteral("1:30"));
    // Shorter again: nothing to ask.
    text.clear();
    w.editor->seTime->stepDown();
    QCOMPARE(text, QString());
    QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(), hourOf(15));
    w.editor->hide();
    works.Cancel();
}

void TestWorkDayUi::hoursWindowEditsWeekAndExceptions()
{
    TWindows w(QStringLiteral("hours"), QStringLiteral("08:00 20:00 30"));
    TfrmMstrHrs f(*w.dm, w.main.get());
    f.Load(w.anna, QStringLiteral("Анна"));
    QCOMPARE(f.windowTitle(), QStringLiteral("График работы"));
    QCOMPARE(f.lbMstr->text(), QStringLiteral("Мастер: Анна"));
    QCOMPARE(accessibleName(f.cbDay[0]), QStringLiteral("Понедельник"));
    QCOMPARE(accessibleName(f.edDayBgn[0]), QStringLiteral("Понедельник, с"));
    QCOMPARE(accessibleName(f.edDayEnd[6]), QStringLiteral("Воскресенье, до"));
    QCOMPARE(accessibleName(f.edExcDt), QStringLiteral("Дата"));
    QVERIFY(f.btOK->isDefault());
    // Every day, the whole working day.
    for (int d = 0; d < 7; ++d) {
        QVERIFY(f.cbDay[d]->isChecked());
        QCOMPARE(f.edDayBgn[d]->time(), QTime(8, 0));
        QCOMPARE(f.edDayEnd[d]->time(), QTime(20, 0));
    }
    QCOMPARE(f.edExcDt->minimumDate(), kSchedDay);

    TOnModal edit([&](QWidget*) {
        QCOMPARE(QApplication::focusWidget(), f.cbDay[0]);
        f.cbDay[3]->setChecked(false); // Thursday off
        QVERIFY(!f.edDayBgn[3]->isEnabled());
        f.edDayEnd[5]->setTime(QTime(15, 0)); // a short Saturday
        // Two exceptions; the second date again replaces its hours.
        f.edExcDt->setDate(kSchedDay.addDays(2));
        f.btExcAdd->click();
        f.edExcDt->setDate(kSchedDay.addDays(1));
        f.cbExcOff->setChecked(false);
        f.edExcBgn->setTime(QTime(12, 0));
        f.edExcEnd->setTime(QTime(16, 0));
        f.btExcAdd->click();
        f.edExcEnd->setTime(QTime(17, 0));
        f.btExcAdd->click();
        QCOMPARE(f.lvExc->rowCount(), 2);
        QCOMPARE(f.lvExc->item(0, 0)->text(), QStringLiteral("06.07.2021"));
        QCOMPARE(f.lvExc->item(0, 1)->text(), QStringLiteral("12:00–17:00"));
        QCOMPARE(f.lvExc->item(1, 1)->text(), QStringLiteral("выходной"));

        // Hours that end before they begin: refused with the reason, nothing lost.
        QString message;
        f.edDayBgn[1]->setTime(QTime(16, 0));
        f.edDayEnd[1]->setTime(QTime(10, 0));
        {
            auto answer = schedtest::answerMessage(message, QMessageBox::Ok);
            f.btOK->click();
        }
        QCOMPARE(message, QStringLiteral("Вторник: время «до» должно быть позже времени «с»."));
        QVERIFY(f.isVisible());
        QCOMPARE(f.edDayEnd[5]->time(), QTime(15, 0));
        f.edDayBgn[1]->setTime(QTime(8, 0));
        f.edDayEnd[1]->setTime(QTime(20, 0));
        f.btOK->click();
    });
    QCOMPARE(f.exec(), int(QDialog::Accepted));
    QCOMPARE(edit.Count(), 1);

    const TMstrSchedule stored = LoadMstrSchedule(*w.dm->DB, w.anna, kSchedDay);
    TWeekHours week;
    week[3] = TWorkHours{false, 0, 0};
    week[5] = TWorkHours{true, 8 * 60, 15 * 60};
    QCOMPARE(stored.Week, week); // the other days follow the salon's day
    QCOMPARE(stored.Exceptions.size(), 2);

    // Reopened: what was stored; Cancel then stores nothing.
    TfrmMstrHrs again(*w.dm, w.main.get());
    TOnModal cancel([&](QWidget*) {
        QVERIFY(!again.cbDay[3]->isChecked());
        QCOMPARE(again.edDayEnd[5]->time(), QTime(15, 0));
        QCOMPARE(again.lvExc->rowCount(), 2);
        again.lvExc->selectRow(0);
        again.btExcDel->click();
        QCOMPARE(again.lvExc->rowCount(), 1);
        QTest::keyClick(&again, Qt::Key_Escape);
    });
    QCOMPARE(again.ShowModal(w.anna, QStringLiteral("Анна")), int(QDialog::Rejected));
    QCOMPARE(LoadMstrSchedule(*w.dm->DB, w.anna, kSchedDay).Exceptions.size(), 2);
}

void TestWorkDayUi::handbookOpensTheCurrentMastersHours()
{
    TWindows w(QStringLiteral("handbook"));
    TfrmHdBk& handbook = *frmHdBk();
    QString master;
    bool shown = false;
    std::unique_ptr<TOnModal> inHours;
    TOnModal inHandbook([&](QWidget*) {
        shown = handbook.btHdBkCmd->isVisible();
        QCOMPARE(handbook.btHdBkCmd->text(), QStringLiteral("График работы..."));
        QCOMPARE(accessibleName(handbook.btHdBkCmd), QStringLiteral("График работы..."));
        QVERIFY(w.dm->tbMstr->Locate(QStringLiteral("MstrID"), w.boris));
        inHours = std::make_unique<TOnModal>([&](QWidget* hours) {
            master = hours->findChild<QLabel*>(QStringLiteral("lbMstr"))->text();
            hours->findChild<QCheckBox*>(QStringLiteral("cbDay7"))->setChecked(false);
            QTest::keyClick(hours, Qt::Key_Return);
        });
        handbook.btHdBkCmd->click();
        QTest::keyClick(&handbook, Qt::Key_Escape);
    });
    w.main->tbHB->click();
    QCOMPARE(inHandbook.Count(), 1);
    QVERIFY(shown);
    QCOMPARE(master, QStringLiteral("Мастер: Борис"));
    TWeekHours sundayOff;
    sundayOff[6] = TWorkHours{false, 0, 0};
    QCOMPARE(LoadMstrSchedule(*w.dm->DB, w.boris, kSchedDay).Week, sundayOff);

    // A handbook of another table has no such command.
    TOnModal plain([&](QWidget*) {
        shown = handbook.btHdBkCmd->isVisible();
        QTest::keyClick(&handbook, Qt::Key_Escape);
    });
    ShowHandbook(handbook, *w.dm->tbMstr, {QStringLiteral("MstrNm")}, {QStringLiteral("Мастер")},
                 QStringLiteral("Справочник"), QStringLiteral("MstrID"), QString(), QString(),
                 false);
    QVERIFY(!shown);
}

VISTEMAR_TEST_MAIN(TestWorkDayUi, QApplication)
#include "tst_workday_ui.moc"
