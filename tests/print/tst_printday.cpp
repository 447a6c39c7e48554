// The day as printing reads it: the schedule's own day read (the same layout, texts and
// works), the masters' sheets, and a read that leaves the schedule's date alone.

#include "../data/SchedFixture.h"
#include "core/Clock.h"
#include "data/MstrHours.h"
#include "data/ScheduleDay.h"
#include "print/DayPrint.h"
#include "print/PrintDay.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTest>

using namespace vistemar;
using namespace vistemar::test;

class TestPrintDay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheScheduleDay();
    void oneMaster();
    void mastersTimeOff();
    void pagesOnAnyPagedDevice();
};

void TestPrintDay::readsTheScheduleDay()
{
    TSchedFixture f(QStringLiteral("day"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int vera = f.AddMaster(QStringLiteral("Вера")); // no works
    // Stored out of time order; one work the day before and one the day after.
    f.StoreWork(anna, hourOf(14), hourOf(15), QStringLiteral("маникюр"));
    f.StoreWork(anna, hourOf(9), hourOf(11), QStringLiteral("стрижка\nукладка"));
    f.StoreWork(boris, hourOf(10), hourOf(12), QStringLiteral("борода"));
    f.StoreWork(boris, hourOf(10, -1), hourOf(11, -1), QStringLiteral("вчера"));
    f.StoreWork(boris, hourOf(10, 1), hourOf(11, 1), QStringLiteral("завтра"));
    TParams p;
    p.Set(QStringLiteral("c"), QStringLiteral("[Ntf]\nFromNm=  Салон «Лилия» \n"));
    f.dm->DB->Execute(QStringLiteral("UPDATE tbCfg SET Cfg = :c;"), p);
    f.dm->LoadCfg(true);
    f.dm->DB->Execute(QStringLiteral("UPDATE tbDT SET ClntNm = 'Ольга', ClntTel = '+7 900 1' "
                                     "WHERE Txt = 'маникюр';"));

    // The schedule shows another day; printing must not move it.
    const QDate shown = kSchedDay.addDays(3);
    f.dm->qrMstrDay->SetParam(QStringLiteral("pDt"), MakeDateTime(shown));
    Clock::SetFixedNow(hourOf(8));
    const TPrintDay day = ReadPrintDay(*f.dm, TDayLayout(), kSchedDay);
    QCOMPARE(ScheduleDate(*f.dm->qrMstrDay), shown);

    QCOMPARE(day.Date, kSchedDay);
    QCOMPARE(day.SalonName, QStringLiteral("Салон «Лилия»"));
    QCOMPARE(day.PrintedAt, hourOf(8));
    // Every master in the schedule's order, each with the cells the schedule marks.
    QCOMPARE(day.RowName.mid(2), (QVector<QString>{QStringLiteral("Анна"), QStringLiteral("Борис"),
                                                   QStringLiteral("Вера")}));
    QCOMPARE(day.Layout.RowMstrID.mid(2), (QVector<int>{anna, boris, vera}));
    TDayLayout screen;
    screen.SetMasters(day.Layout.RowMstrID.mid(2));
    screen.SetDate(kSchedDay);
    QHash<quint64, QString> texts;
    ReadDayWorks(*f.dm->qrMstrDay, screen, kSchedDay, [&](int c, int r, const QString& t) {
        texts.insert((quint64(c) << 32) | quint32(r), t);
    });
    QCOMPARE(day.Layout.CellDTID, screen.CellDTID);
    QCOMPARE(day.Layout.ColTime, screen.ColTime);
    for (int r = 2; r < screen.RowCount(); ++r) {
        for (int c = 0; c < screen.ColCount(); ++c)
            QCOMPARE(day.CellText(c, r), texts.value((quint64(c) << 32) | quint32(r)));
    }
    QCOMPARE(day.CellText(1, 2), QStringLiteral("стрижка\nукладка"));

    // Sheets only for masters with works; each master's works of the day by time.
    QCOMPARE(day.SheetRows(), (QVector<int>{2, 3}));
    const QVector<TSheetWork>& annas = day.RowWorks.at(2);
    QCOMPARE(annas.size(), 2);
    QCOMPARE(annas.at(0).BeginDT, hourOf(9));
    QCOMPARE(annas.at(0).EndDT, hourOf(11));
    QCOMPARE(annas.at(1).Txt, QStringLiteral("маникюр"));
    QCOMPARE(annas.at(1).ClntNm, QStringLiteral("Ольга"));
    QCOMPARE(annas.at(1).ClntTel, QStringLiteral("+7 900 1"));
    QCOMPARE(day.RowWorks.at(3).size(), 1);
    QCOMPARE(day.RowWorks.at(3).at(0).Txt, QStringLiteral("борода"));
}

void TestPrintDay::oneMaster()
{
    TSchedFixture f(QStringLiteral("one"));
    f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    f.StoreWork(boris, hourOf(10), hourOf(12), QStringLiteral("борода"));
    const TPrintDay day = ReadPrintDay(*f.dm, TDayLayout(), kSchedDay, QStringLiteral("Борис"));
    QCOMPARE(day.RowName.mid(2), QVector<QString>{QStringLiteral("Борис")});
    QCOMPARE(day.SheetRows(), QVector<int>{2});
    QCOMPARE(day.Layout.DTIDAt(3, 2) != 0, true);
    const TPrintDay none = ReadPrintDay(*f.dm, TDayLayout(), kSchedDay, QStringLiteral("Глеб"));
    QCOMPARE(none.Layout.RowCount(), 2);
    QVERIFY(none.SheetRows().isEmpty());
}

// The printed grid knows each master's time on the day as the schedule does: his hours of
// the weekday, a dated exception, or the whole salon's day.
void TestPrintDay::mastersTimeOff()
{
    TSchedFixture f(QStringLiteral("off"));
    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    f.AddMaster(QStringLiteral("Вера"));
    TMstrSchedule short_;
    short_.Week[kSchedDay.dayOfWeek() - 1] = TWorkHours{true, 12 * 60, 16 * 60};
    SaveMstrSchedule(*f.dm->DB, anna, kSchedDay.addDays(-7), short_);
    TMstrSchedule away;
    away.Exceptions << TMstrException{kSchedDay, TWorkHours{false, 0, 0}};
    SaveMstrSchedule(*f.dm->DB, boris, kSchedDay.addDays(-7), away);

    const TPrintDay day = ReadPrintDay(*f.dm, TDayLayout(), kSchedDay);
    QCOMPARE(day.RowName.mid(2), (QVector<QString>{QStringLiteral("Анна"), QStringLiteral("Борис"),
                                                   QStringLiteral("Вера")}));
    QVERIFY(day.Layout.IsOffCell(1, 2)); // Анна from 12:00
    QVERIFY(!day.Layout.IsWorking(2, hourOf(9), hourOf(10)));
    QVERIFY(day.Layout.IsWorking(2, hourOf(12), hourOf(16)));
    QVERIFY(!day.Layout.RowHours(3).Works); // Борис away
    QVERIFY(!day.Layout.IsOffCell(1, 4));   // Вера all day
    QVERIFY(day.Layout.IsWorking(4, hourOf(9), hourOf(18)));
}

// The pages go to whatever paged device the caller gives, in its page layout; a day without
// works still gives a page of sheets saying so.
void TestPrintDay::pagesOnAnyPagedDevice()
{
    TSchedFixture f(QStringLiteral("pages"));
    for (int m = 1; m <= 12; ++m) {
        const int id = f.AddMaster(QStringLiteral("Мастер %1").arg(m));
        f.StoreWork(id, hourOf(10), hourOf(12), QStringLiteral("стрижка"));
    }
    const TPrintDay day = ReadPrintDay(*f.dm, TDayLayout(), kSchedDay);
    const TPrintDay empty = ReadPrintDay(*f.dm, TDayLayout(), kSchedDay.addDays(1));
    const auto pages = [](const TPrintDay& d, TPrintKind kind, QPageSize::PageSizeId size) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(size));
        pdf.setPageOrientation(PrintOrientation(kind));
        return PrintDayPages(pdf, d, kind);
    };
    QCOMPARE(pages(day, TPrintKind::Schedule, QPageSize::A4), 1);
    QVERIFY(pages(day, TPrintKind::Schedule, QPageSize::A6) > 1);
    QCOMPARE(pages(day, TPrintKind::Sheets, QPageSize::A4), 12);
    QCOMPARE(pages(empty, TPrintKind::Sheets, QPageSize::A4), 1);
    QCOMPARE(pages(empty, TPrintKind::Schedule, QPageSize::A4), 1);
}

VISTEMAR_TEST_MAIN(TestPrintDay, QGuiApplication)
#include "tst_printday.moc"
