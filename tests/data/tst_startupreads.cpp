// What the start-up reads, on SQLite and (with VISTEMAR_TEST_PG) on the server: the tables
// asked for at once, the work dataset opened without a statement and the queue left unread
// until something wants it.

#include "LayerFixture.h"
#include "core/Clock.h"
#include "core/Exceptions.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;
using namespace Qt::StringLiterals;

using test::at;
using test::Fixture;

class TestStartupReads : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingTables_data();
    void missingTables();
    void queueReadWhenFirstWanted_data();
    void queueReadWhenFirstWanted();
};

void TestStartupReads::missingTables_data()
{
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<bool>("refused"); // a name that is not a plain table name
    QTest::newRow("all there") << QStringList{u"tbCfg"_s, u"tbMstr"_s, u"tbDT"_s, u"tbNtf"_s,
                                              u"tbMstrHrs"_s}
                               << QStringList{} << false;
    QTest::newRow("the missing ones in the order asked")
        << QStringList{u"tbNone2"_s, u"tbMstr"_s, u"tbNone1"_s}
        << QStringList{u"tbNone2"_s, u"tbNone1"_s} << false;
    QTest::newRow("any case") << QStringList{u"TBMSTR"_s, u"tbntf"_s, u"TbNone"_s}
                              << QStringList{u"TbNone"_s} << false;
    QTest::newRow("nothing asked") << QStringList{} << QStringList{} << false;
    QTest::newRow("a quote") << QStringList{u"tbMstr'); DROP TABLE tbMstr; --"_s} << QStringList{}
                             << true;
    QTest::newRow("a name with the schema")
        << QStringList{u"tbCfg"_s, u"public.tbMstr"_s} << QStringList{} << true;
    QTest::newRow("an empty name") << QStringList{QString()} << QStringList{} << true;
}

// The tables the start-up looks for, asked for at once: the same answers as one by one.
void TestStartupReads::missingTables()
{
    QFETCH(QStringList, asked);
    QFETCH(QStringList, missing);
    QFETCH(bool, refused);
    Fixture f(u"missingTables"_s);
    TConnection& db = *f.dm->DB;
    if (refused) {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.MissingTables(asked));
        QVERIFY(db.TableExists(u"tbMstr"_s));
        return;
    }
    QCOMPARE(db.MissingTables(asked), missing);
    for (const QString& table : asked)
        QCOMPARE(db.TableExists(table), !missing.contains(table));
}

void TestStartupReads::queueReadWhenFirstWanted_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("rows"); // in the queue once it is read
    QTest::newRow("its view asks for it") << u"open"_s << 2;
    QTest::newRow("a work saved makes its messages") << u"save"_s << 4;
    QTest::newRow("a work deleted takes its waiting messages") << u"delete"_s << 0;
}

// The start-up leaves the queue unread (the first screen does not show it) and opens the
// work dataset empty without a statement: what needs them reads them.
void TestStartupReads::queueReadWhenFirstWanted()
{
    QFETCH(QString, action);
    QFETCH(int, rows);
    Clock::SetFixedNow(at(10, 15));
    Fixture f(u"queueLater"_s);
    const int master = f.addMaster(u"Иванова Анна"_s);
    const int work = f.addWork(master, at(20, 10), at(20, 11)); // a booking and a reminder

    TDM dm(f.files); // the program started again
    dm.ConnectDB();
    dm.OpenSharedDataSets(/*readQueue=*/false);
    QVERIFY(!dm.tbNtf->Active());
    QVERIFY(dm.tbDT->Active());
    QVERIFY(dm.tbDT->IsEmpty());
    if (action == u"open"_s) {
        QVERIFY(dm.OpenQueue());
    } else if (action == u"save"_s) {
        dm.tbDT->Append();
        dm.tbDT->SetValue(u"Mstr"_s, master);
        dm.tbDT->SetValue(u"BeginDT"_s, at(21, 10));
        dm.tbDT->SetValue(u"EndDT"_s, at(21, 11));
        dm.tbDT->Post();
        QVERIFY(dm.tbNtf->Active());
    } else {
        QVERIFY(dm.LoadWork(work));
        dm.tbDT->Delete();
        QVERIFY(!dm.tbNtf->Active()); // nothing to show it in: still unread
        QVERIFY(dm.OpenQueue());
    }
    QVERIFY(!dm.OpenQueue()); // read once
    QCOMPARE(dm.tbNtf->RecordCount(), rows);
    QSqlQuery q = dm.DB->Execute(u"SELECT Count(*) FROM tbNtf;"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), rows);
    Clock::ClearFixedNow();
}

VISTEMAR_TEST_MAIN(TestStartupReads, QCoreApplication)
#include "tst_startupreads.moc"
