// A long history read as it is shown, on a real SQLite file or, with VISTEMAR_TEST_PG, on
// the PostgreSQL test server: the queue's dataset a page at a time in its order, keeping its
// current row across refreshes and other workstations' changes; the works' dataset one work
// by key.

#include "TestEnv.h"
#include "TestWorkstation.h"
#include "core/DateTime.h"
#include "data/FieldColumnsModel.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;
using namespace Qt::StringLiterals;

namespace {

constexpr int kPage = TDM::NtfPageRows;

QDateTime minuteOf(int n)
{
    return MakeDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(qint64(n) * 60);
}

struct Fixture
{
    TAppFiles files;
    std::unique_ptr<TDM> dm;

    explicit Fixture(const QString& name)
        : files(test::NewWorkstation(name))
    {
        dm = connect();
    }

    // A workstation's data module on the fixture's database.
    std::unique_ptr<TDM> connect()
    {
        auto d = std::make_unique<TDM>(files);
        d->ConnectDB();
        d->OpenSharedDataSets();
        return d;
    }

    // `count` messages added after minute `from`, `perMinute` of them in each minute (rows
    // of one moment are ordered by key). Returns their keys in insertion order.
    static QList<int> addNtf(TDM& d, int from, int count, int perMinute)
    {
        QList<int> ids;
        TTransaction t(*d.DB);
        for (int i = 0; i < count; ++i) {
            TParams p;
            p.Set(u"a"_s, minuteOf(from + i / perMinute));
            ids << d.DB->ExecuteInsert(u"INSERT INTO tbNtf (DT, Sts, ADt, SDt, Recv) "
                                       "VALUES (1, 2, :a, :a, 'a@example.org');"_s,
                                       p, u"NtfID"_s)
                       .toInt();
        }
        t.Commit();
        return ids;
    }

    // Every key of the queue in the order of the view: newest first, then by key.
    QList<int> storedOrder() const
    {
        QSqlQuery q = dm->DB->Execute(u"SELECT NtfID FROM tbNtf ORDER BY ADt DESC, NtfID DESC;"_s);
        QList<int> ids;
        while (q.next())
            ids << q.value(0).toInt();
        return ids;
    }

    QList<int> readOrder() const
    {
        const TDataSet& ntf = *dm->tbNtf;
        QList<int> ids;
        for (int r = 0; r < ntf.RecordCount(); ++r)
            ids << ntf.RowValue(r, ntf.FieldIndex(u"NtfID"_s)).toInt();
        return ids;
    }

    int currentKey() const { return dm->tbNtf->Value(u"NtfID"_s).toInt(); }
};

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queueIsReadByPagesInItsOrder_data();
    void queueIsReadByPagesInItsOrder();
    void refreshKeepsTheCurrentRowBeyondThePagesRead();
    void workIsReadByItsKey();
};

void TestHistory::queueIsReadByPagesInItsOrder_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("perMinute");
    QTest::newRow("one moment across the pages' edges") << 2 * kPage + 3 << 7;
    QTest::newRow("exactly one page") << kPage << 1;
    QTest::newRow("less than a page") << 5 << 2;
}

void TestHistory::queueIsReadByPagesInItsOrder()
{
    QFETCH(int, rows);
    QFETCH(int, perMinute);
    Fixture f(u"pages"_s);
    Fixture::addNtf(*f.dm, 0, rows, perMinute);
    TDataSet& ntf = *f.dm->tbNtf;
    ntf.Close();
    ntf.Open();
    const QList<int> all = f.storedOrder();
    QCOMPARE(all.size(), rows);
    QCOMPARE(ntf.RecordCount(), std::min(rows, kPage));
    QCOMPARE(f.readOrder(), all.mid(0, kPage));

    // The view's model (the queue's chosen columns) reads on as the view scrolls; the rows
    // appear at the end.
    TFieldColumnsModel shown(&ntf, {u"Recv"_s}, {u"Получатель"_s});
    QSignalSpy inserted(&shown, &QAbstractItemModel::rowsInserted);
    const bool more = rows > kPage;
    QCOMPARE(shown.canFetchMore({}), more);
    shown.fetchMore({});
    QCOMPARE(shown.rowCount(), std::min(rows, 2 * kPage));
    QCOMPARE(inserted.count(), more ? 1 : 0);

    // Walking the rows reads every page, in the order of the table, each row once.
    ntf.SetRecNo(ntf.RecordCount());
    while (!ntf.Eof())
        ntf.Next();
    QCOMPARE(f.readOrder(), all);
    QVERIFY(!ntf.CanFetchMore());
    QCOMPARE(shown.rowCount(), rows);
}

void TestHistory::refreshKeepsTheCurrentRowBeyondThePagesRead()
{
    Fixture f(u"refresh"_s);
    const QList<int> ids = Fixture::addNtf(*f.dm, 0, 3 * kPage, 1);
    TDataSet& ntf = *f.dm->tbNtf;
    ntf.Refresh();
    ntf.FetchMore();
    ntf.SetRecNo(kPage + 10); // in the second page
    const int current = f.currentKey();

    // Another workstation adds more than a page of newer rows and changes the current one:
    // the refresh reads on to the current row, and shows it as stored.
    auto other = f.connect();
    Fixture::addNtf(*other, 10 * kPage, kPage + 5, 1);
    TParams p;
    p.Set(u"id"_s, current);
    QCOMPARE(other->DB->ExecuteUpdate(u"UPDATE tbNtf SET Sts = 16 WHERE NtfID = :id;"_s, p), 1);
    ntf.Refresh();
    QCOMPARE(f.currentKey(), current);
    QCOMPARE(ntf.Value(u"Sts"_s).toInt(), 16);
    const QList<int> stored = f.storedOrder();
    QCOMPARE(f.readOrder(), stored.mid(0, ntf.RecordCount()));
    QVERIFY(ntf.RecordCount() < stored.size()); // not the whole table
    // The one-row re-read of a row beyond the first page.
    QCOMPARE(other->DB->ExecuteUpdate(u"UPDATE tbNtf SET Sts = 2 WHERE NtfID = :id;"_s, p), 1);
    QVERIFY(ntf.RefreshRow());
    QCOMPARE(ntf.Value(u"Sts"_s).toInt(), 2);

    // The current row deleted elsewhere: the refresh stays near where it was.
    const int row = ntf.RecNo();
    QCOMPARE(other->DB->ExecuteUpdate(u"DELETE FROM tbNtf WHERE NtfID = :id;"_s, p), 1);
    ntf.Refresh();
    QVERIFY(f.currentKey() != current);
    QCOMPARE(ntf.RecNo(), row);
    QVERIFY(ids.contains(f.currentKey()));
}

void TestHistory::workIsReadByItsKey()
{
    Fixture f(u"work"_s);
    TDM& dm = *f.dm;
    QVERIFY(dm.tbDT->Active());
    QVERIFY(dm.tbDT->IsEmpty()); // start-up reads no work
    int ids[2] = {};
    for (int i = 0; i < 2; ++i) {
        TParams p;
        p.Set(u"b"_s, minuteOf(60 * i));
        p.Set(u"e"_s, minuteOf(60 * i + 30));
        ids[i] = dm.DB
                     ->ExecuteInsert(u"INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm) "
                                     "VALUES (1, :b, :e, 'Вера');"_s,
                                     p, u"DTID"_s)
                     .toInt();
    }
    QVERIFY(dm.LoadWork(ids[1]));
    QCOMPARE(dm.tbDT->RecordCount(), 1);
    QCOMPARE(dm.tbDT->Value(u"DTID"_s).toInt(), ids[1]);
    QCOMPARE(dm.tbDT->Value(u"BeginDT"_s).toDateTime(), minuteOf(60));

    // A work deleted by another workstation is not found: the dataset is empty, ready for
    // a new work.
    auto other = f.connect();
    QVERIFY(other->LoadWork(ids[0]));
    other->tbDT->Delete();
    QVERIFY(!dm.LoadWork(ids[0]));
    QVERIFY(dm.tbDT->Active());
    QVERIFY(dm.tbDT->IsEmpty());
}

VISTEMAR_TEST_MAIN(TestHistory, QCoreApplication)
#include "tst_history.moc"
