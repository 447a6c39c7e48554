// The schedule while the database server cannot be reached, on the PostgreSQL test server
// stopped and started again: the day last read stays on screen with a notice, changes fail
// at once, and once the server is back the day is read again by itself.

#include "DbFixture.h"
#include "PgTestServer.h"
#include "TestEnv.h"
#include "TestWorkstation.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "data/DbSettings.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"
#include "ui/mcgrid.h"

#include <QApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;

class TestOffline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scheduleKeepsItsDayWhileTheServerIsAway();
};

void TestOffline::scheduleKeepsItsDayWhileTheServerIsAway()
{
    if (!test::PgAvailable())
        QSKIP("needs the PostgreSQL test server");
    TAppFiles files = test::NewWorkstation(QStringLiteral("offline"));
    const TServerParams server =
        ReadDbSettings(files.WsIni.get(), files.SecretKeyFileName()).server;
    std::unique_ptr<TDM> dm = test::OpenDataModule(files);
    const QDate today = Clock::Today();
    const auto addWork = [](TConnection& db, int master, int hour) {
        TParams p;
        p.Set(QStringLiteral("m"), master);
        p.Set(QStringLiteral("b"), MakeDateTime(Clock::Today(), QTime(hour, 0)));
        p.Set(QStringLiteral("e"), MakeDateTime(Clock::Today(), QTime(hour + 1, 0)));
        return db
            .ExecuteInsert(QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, Txt) "
                                          "VALUES (:m, :b, :e, 'x')"),
                           p, QStringLiteral("DTID"))
            .toInt();
    };
    TParams name;
    name.Set(QStringLiteral("n"), QStringLiteral("Анна"));
    const int anna = dm->DB
                         ->ExecuteInsert(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (:n)"),
                                         name, QStringLiteral("MstrID"))
                         .toInt();
    const int first = addWork(*dm->DB, anna, 10);
    dm->tbMstr->Refresh();

    TDMUi ui(*dm);
    TfrmMain main(*dm, ui);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const int row = TDayLayout::FixedRows;
    const auto booked = [&main, row](int work) { // the work shows in its master's row
        for (int c = 1; c < main.Day.ColCount(); ++c) {
            if (main.Day.DTIDAt(c, row) == work)
                return true;
        }
        return false;
    };
    QVERIFY(booked(first));
    QVERIFY(main.lbNoServer->isHidden());

    // The server goes away while the program waits for the user: a notice within seconds.
    QVERIFY(test::HaltPg());
    const auto resume = qScopeGuard([] { test::ResumePg(); });
    QTRY_VERIFY_WITH_TIMEOUT(!main.lbNoServer->isHidden(), 15000);
    QCOMPARE(main.lbNoServer->text(), QStringLiteral("Нет связи с сервером базы данных"));
    // Reading the day fails, and the day read last stays, with its booked hour: an empty day
    // would look like free time.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, main.LoadDay(true, today.addDays(1)));
    QCOMPARE(main.ScheduleDate(), today);
    QVERIFY(booked(first));
    QCOMPARE(main.Grid->Cells(0, row), QStringLiteral("Анна"));
    // A change fails at once and is not kept for later.
    dm->tbMstr->Append();
    dm->tbMstr->SetValue(QStringLiteral("MstrNm"), QStringLiteral("Борис"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm->tbMstr->Post());
    dm->tbMstr->Cancel();

    // The server is back; another workstation books at once. The schedule reads the day by
    // itself within seconds and the notice goes.
    QVERIFY(test::ResumePg());
    int second = 0;
    {
        TConnection other;
        other.ConnectPostgreSQL(server);
        second = addWork(other, anna, 12);
    }
    QTRY_VERIFY_WITH_TIMEOUT(booked(second), 15000);
    QVERIFY(main.lbNoServer->isHidden());
    QVERIFY(booked(first));
    QSqlQuery q = dm->DB->Execute(QStringLiteral("SELECT Count(*) FROM tbMstr"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 1); // the failed change was not stored later
}

VISTEMAR_TEST_MAIN(TestOffline, QApplication)
#include "tst_offline.moc"
