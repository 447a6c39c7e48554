// Statements a connection keeps prepared (a queue run's claim, outcome and row re-read), on
// a real SQLite file or, with VISTEMAR_TEST_PG, on the PostgreSQL test server: right results
// with new values each time, a statement not reused once its session is gone, and one that
// failed prepared afresh. The run's step between rows (one row's outcome and the next one's
// claim) is one commit, leaves the session's sync setting as it was and tells the other
// workstations once.

#include "LayerFixture.h"
#include "core/Exceptions.h"
#include "core/NtfQueue.h"
#include "core/NtfState.h"
#include "data/NtfRows.h"
#include "data/ScheduleDay.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <algorithm>

using namespace vistemar;
using namespace Qt::StringLiterals;
using test::Fixture;

namespace {

int count(TConnection& db, const QString& statement)
{
    QSqlQuery q = db.Execute(statement);
    return q.next() ? q.value(0).toInt() : -1;
}

int state(TConnection& db, int ntfId)
{
    return count(db, u"SELECT Sts FROM tbNtf WHERE NtfID = %1"_s.arg(ntfId));
}

// A run's step with no outcome to write: takes a waiting row; `workBegin` gets its work's begin.
bool claim(TConnection& db, int ntfId, const QDateTime& now, QDateTime& workBegin)
{
    const NtfRows::TStep step = NtfRows::WriteOutcomeAndClaim(db, 0, 0, {}, ntfId, now);
    workBegin = step.workBegin;
    return step.claimed;
}

// The values of a kept SELECT's row, all columns (empty: no row).
QVariantList keptRow(TConnection& db, const QString& statement, int id)
{
    TParams p;
    p.Set(u"id"_s, id);
    QVariantList row;
    db.ExecuteKept(statement, p, [&row](QSqlQuery& q) {
        if (!q.next())
            return;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
    });
    return row;
}

// Every field of a dataset's current row, the calculated ones too.
QVariantList rowValues(const TDataSet& ds)
{
    QVariantList values;
    for (const TFieldDef& field : ds.Fields())
        values << ds.Value(field.name);
    return values;
}

// Ends the server session of `db` from another connection, as a server restart would, and
// waits until it is gone.
void endSession(Fixture& f, TConnection& db)
{
    const int pid = count(db, u"SELECT pg_backend_pid()"_s);
    std::unique_ptr<TConnection> admin = f.connect();
    TParams p;
    p.Set(u"pid"_s, pid);
    admin->Execute(u"SELECT pg_terminate_backend(:pid)"_s, p);
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QSqlQuery q =
            admin->Execute(u"SELECT Count(*) FROM pg_stat_activity WHERE pid = :pid"_s, p);
        if (q.next() && q.value(0).toInt() == 0)
            return;
        QThread::msleep(20);
    }
    QFAIL("the server session did not end");
}

} // namespace

class TestKeptStatements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void claimsWithNewValues();
    void newSession_data();
    void newSession();
    void failedStatementPreparedAfresh();
    void outcomeAndClaim_data();
    void outcomeAndClaim();
    void failedStepWritesNothing();
    void oneNoticePerStep();
    void viewRowReadKept();
    void viewRowFromStep_data();
    void viewRowFromStep();
    void sharedDataSetsReadKept_data();
    void sharedDataSetsReadKept();
};

// One kept claim, bound again for every row: each row's own work comes back, a row taken
// once is not taken again, and another workstation's claim is not held up by a result left
// open (SQLite's write lock).
void TestKeptStatements::claimsWithNewValues()
{
    Fixture f(u"values"_s);
    const int master = f.addMaster(u"Анна"_s);
    const QDateTime begin1 = test::at(5, 9), begin2 = test::at(6, 14, 30);
    const int work1 = f.addWork(master, begin1, test::at(5, 10));
    const int work2 = f.addWork(master, begin2, test::at(6, 15));
    const int a = f.addNtf(work1, 0, test::at(1, 8));
    const int b = f.addNtf(work2, 0, test::at(1, 8));
    const int c = f.addNtf(work1 + work2 + 100, 0, test::at(1, 8)); // its work is gone
    const int d = f.addNtf(work2, 0, test::at(1, 8));
    std::unique_ptr<TConnection> db = f.connect();
    std::unique_ptr<TConnection> other = f.connect();
    const QDateTime now = test::at(2, 12);

    QDateTime begin;
    QVERIFY(claim(*db, a, now, begin));
    QCOMPARE(begin, begin1);
    QVERIFY(claim(*db, b, now, begin));
    QCOMPARE(begin, begin2);
    QVERIFY(!claim(*db, a, now, begin));
    QVERIFY(!begin.isValid());
    QVERIFY(claim(*db, c, now, begin));
    QVERIFY(!begin.isValid());
    QCOMPARE(db->KeptStatements(), 1);

    QVERIFY(!claim(*other, b, now, begin)); // taken by the first workstation
    QVERIFY(claim(*other, d, now, begin));
    QCOMPARE(begin, begin2);
    QVERIFY(NtfRows::WriteOutcome(*db, a, nsSent, now));
    QVERIFY(NtfRows::WriteOutcome(*db, b, nsExpired, now));
    QVERIFY(!NtfRows::WriteOutcome(*db, a + b + c + d, nsSent, now)); // no such row
    QCOMPARE(state(*other, a), int(nsSent));
    QCOMPARE(state(*other, b), int(nsExpired));
    QCOMPARE(state(*other, c), 1);
    QCOMPARE(state(*other, d), 1);
    QCOMPARE(NtfRows::WorkBegin(*db, work2), begin2);
    QVERIFY(!NtfRows::WorkBegin(*db, work1 + work2 + 100).isValid());
}

void TestKeptStatements::newSession_data()
{
    QTest::addColumn<bool>("serverEnded");
    QTest::newRow("connected again") << false;
    QTest::newRow("server session ended") << true;
}

// Kept statements belong to their session: after a new one the same statements run again
// and give the new session's right answers.
void TestKeptStatements::newSession()
{
    QFETCH(bool, serverEnded);
    if (serverEnded && !test::onServer())
        QSKIP("a server session: on the PostgreSQL test server only");
    Fixture f(u"session"_s);
    const int master = f.addMaster(u"Анна"_s);
    const int work = f.addWork(master, test::at(5, 9), test::at(5, 10));
    const int a = f.addNtf(work, 0, test::at(1, 8));
    const int b = f.addNtf(work, 0, test::at(1, 8));
    std::unique_ptr<TConnection> db = f.connect();
    const QString read = u"SELECT NtfID, Sts FROM tbNtf WHERE NtfID = :id"_s;
    QDateTime begin;
    QVERIFY(claim(*db, a, test::at(2, 12), begin));
    QCOMPARE(keptRow(*db, read, a), (QVariantList{a, 1}));
    QCOMPARE(db->KeptStatements(), 2);

    if (serverEnded) {
        endSession(f, *db);
        // Another statement finds the session gone and opens a new one first.
        QCOMPARE(count(*db, u"SELECT Count(*) FROM tbNtf"_s), 2);
        QCOMPARE(db->Reconnects(), 1);
    } else if (test::onServer()) {
        db->ConnectPostgreSQL(f.server);
    } else {
        db->ConnectSQLite(f.files.DBFileName);
    }
    QCOMPARE(db->KeptStatements(), 0);
    QVERIFY(claim(*db, b, test::at(2, 12), begin));
    QCOMPARE(begin, test::at(5, 9));
    QCOMPARE(keptRow(*db, read, b), (QVariantList{b, 1}));
    QCOMPARE(keptRow(*db, read, a), (QVariantList{a, 1}));
    QCOMPARE(db->KeptStatements(), 2);
}

// A kept statement that fails is not used again broken: the server refuses a prepared
// "SELECT *" whose table another workstation has changed since, until it is prepared afresh.
// (SQLite compiles such a statement again by itself, but Qt's driver does not follow its new
// columns: a statement whose result's columns may change is not kept there.)
void TestKeptStatements::failedStatementPreparedAfresh()
{
    if (!test::onServer())
        QSKIP("the server's refusal of a changed result: on the PostgreSQL test server only");
    Fixture f(u"failed"_s);
    std::unique_ptr<TConnection> db = f.connect();
    std::unique_ptr<TConnection> other = f.connect();
    other->Execute(u"CREATE TABLE tbKept (KeptID INTEGER PRIMARY KEY, Nm VARCHAR(20))"_s);
    other->Execute(u"INSERT INTO tbKept (KeptID, Nm) VALUES (1, 'один')"_s);
    other->Execute(u"INSERT INTO tbKept (KeptID, Nm) VALUES (2, 'два')"_s);
    const QString read = u"SELECT * FROM tbKept WHERE KeptID = :id"_s;
    QCOMPARE(keptRow(*db, read, 1), (QVariantList{1, u"один"_s}));
    QCOMPARE(keptRow(*db, read, 2), (QVariantList{2, u"два"_s}));

    other->Execute(u"ALTER TABLE tbKept ADD COLUMN Qty INTEGER"_s);
    other->Execute(u"UPDATE tbKept SET Qty = 7"_s);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, keptRow(*db, read, 1));
    QCOMPARE(db->KeptStatements(), 0); // dropped, not kept broken
    QCOMPARE(keptRow(*db, read, 2), (QVariantList{2, u"два"_s, 7}));
    QCOMPARE(keptRow(*db, read, 1), (QVariantList{1, u"один"_s, 7}));
    QCOMPARE(db->KeptStatements(), 1);
}

void TestKeptStatements::outcomeAndClaim_data()
{
    QTest::addColumn<int>("doneState");  // the sent row's state before the step (-1: none sent)
    QTest::addColumn<bool>("nextTaken"); // the next row was taken by another workstation first
    QTest::addColumn<bool>("nextGone");  // the next row's work is gone
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("claimed");
    QTest::addColumn<int>("doneAfter");
    QTest::newRow("first row of a run") << -1 << false << false << false << true << 0;
    QTest::newRow("outcome and the next row") << 1 << false << false << true << true << 2;
    QTest::newRow("marked interrupted meanwhile") << 5 << false << false << true << true << 2;
    QTest::newRow("next row taken elsewhere") << 1 << true << false << true << false << 2;
    QTest::newRow("sent row put back by hand") << 0 << false << false << false << true << 0;
    QTest::newRow("next row's work gone") << 1 << false << true << true << true << 2;
}

// One row's outcome and the next row's claim: each decided as on its own, the claim's work
// begin with it, and the session's sync setting as before (a booking saved next is synced).
void TestKeptStatements::outcomeAndClaim()
{
    QFETCH(int, doneState);
    QFETCH(bool, nextTaken);
    QFETCH(bool, nextGone);
    QFETCH(bool, written);
    QFETCH(bool, claimed);
    QFETCH(int, doneAfter);
    Fixture f(u"step"_s);
    const int master = f.addMaster(u"Анна"_s);
    const QDateTime begin = test::at(6, 14, 30);
    const int work = f.addWork(master, begin, test::at(6, 15));
    const int done = f.addNtf(work, std::max(doneState, 0), test::at(1, 8));
    const int next = f.addNtf(nextGone ? work + 100 : work, 0, test::at(1, 8));
    std::unique_ptr<TConnection> db = f.connect();
    std::unique_ptr<TConnection> other = f.connect();
    const QString syncSetting =
        test::onServer() ? u"SHOW synchronous_commit"_s : u"PRAGMA synchronous"_s;
    if (test::onServer())
        db->Execute(u"SET synchronous_commit TO on"_s); // the tests' server default is off
    QSqlQuery setting = db->Execute(syncSetting);
    QVERIFY(setting.next());
    const QVariant synced = setting.value(0);
    QDateTime taken;
    if (nextTaken)
        QVERIFY(claim(*other, next, test::at(2, 11), taken));

    const NtfRows::TStep step = NtfRows::WriteOutcomeAndClaim(
        *db, doneState < 0 ? 0 : done, nsSent, test::at(2, 12), next, test::at(2, 12));
    QCOMPARE(step.written, written);
    QCOMPARE(step.claimed, claimed);
    QCOMPARE(step.workBegin, claimed && !nextGone ? begin : QDateTime());
    QCOMPARE(state(*other, done), doneAfter);
    QCOMPARE(state(*other, next), 1);
    setting = db->Execute(syncSetting);
    QVERIFY(setting.next());
    QCOMPARE(setting.value(0), synced);
}

// The outcome and the claim are one commit: when the claim fails, the outcome is not
// stored either (the run writes it again on its own).
void TestKeptStatements::failedStepWritesNothing()
{
    Fixture f(u"stepfails"_s);
    const int master = f.addMaster(u"Анна"_s);
    const int work = f.addWork(master, test::at(5, 9), test::at(5, 10));
    const int done = f.addNtf(work, 1, test::at(1, 8));
    const int next = f.addNtf(work, 0, test::at(1, 8));
    std::unique_ptr<TConnection> db = f.connect();
    std::unique_ptr<TConnection> other = f.connect();
    other->Execute(u"DROP TABLE tbDT"_s); // the claim reads its row's work

    QVERIFY_THROWS_EXCEPTION(
        EDatabaseError,
        NtfRows::WriteOutcomeAndClaim(*db, done, nsSent, test::at(2, 12), next, test::at(2, 12)));
    QCOMPARE(state(*other, done), 1);
    QCOMPARE(state(*other, next), 0);
    QVERIFY(NtfRows::WriteOutcome(*db, done, nsSent, test::at(2, 12)));
    QCOMPARE(state(*other, done), int(nsSent));
}

// On the server the step tells the other workstations by itself, once for both writes, and
// not at all when it changed nothing.
void TestKeptStatements::oneNoticePerStep()
{
    if (!test::onServer())
        QSKIP("change notices: on the PostgreSQL test server only (SQLite's file tells)");
    Fixture f(u"notices"_s);
    const int master = f.addMaster(u"Анна"_s);
    const int work = f.addWork(master, test::at(5, 9), test::at(5, 10));
    const int a = f.addNtf(work, 0, test::at(1, 8));
    const int b = f.addNtf(work, 0, test::at(1, 8));
    std::unique_ptr<TConnection> db = f.connect();
    std::unique_ptr<TConnection> other = f.connect();
    QStringList notices;
    QObject::connect(other.get(), &TConnection::changedElsewhere,
                     [&notices](const QString& table) { notices << table; });
    other->WatchChanges(true);
    const QDateTime now = test::at(2, 12);

    QVERIFY(NtfRows::WriteOutcomeAndClaim(*db, 0, 0, now, a, now).claimed);
    QTRY_COMPARE(notices, QStringList{u"tbNtf"_s});
    QVERIFY(NtfRows::WriteOutcomeAndClaim(*db, a, nsSent, now, b, now).claimed);
    QTRY_COMPARE(notices.size(), 2);
    const NtfRows::TStep nothing = NtfRows::WriteOutcomeAndClaim(*db, 0, 0, now, a, now);
    QVERIFY(!nothing.written && !nothing.claimed);
    QVERIFY(NtfRows::WriteOutcomeAndClaim(*db, b, nsSent, now, 0, now).written);
    QTRY_COMPARE(notices.size(), 3);
    QTest::qWait(200); // notices come in commit order: none was left for the empty step
    QCOMPARE(notices, QStringList(3, u"tbNtf"_s));
    QCOMPARE(state(*other, a), int(nsSent));
    QCOMPARE(state(*other, b), int(nsSent));
}

// The queue view's row, read again after each message, stays prepared and still reads the
// right values after another workstation added a column to the table.
void TestKeptStatements::viewRowReadKept()
{
    Fixture f(u"viewrow"_s);
    const int master = f.addMaster(u"Анна"_s);
    const int work = f.addWork(master, test::at(5, 9), test::at(5, 10));
    const int a = f.addNtf(work, 0, test::at(1, 8));
    const int b = f.addNtf(work, 0, test::at(1, 9));
    std::unique_ptr<TConnection> other = f.connect();
    TDataSet& view = *f.dm->tbNtf;
    view.Refresh();
    const int keptBefore = f.dm->DB->KeptStatements();
    const auto reread = [&](int id, int sts) {
        other->Execute(
            u"UPDATE tbNtf SET Sts = %1, Sbj = 'тема %1' WHERE NtfID = %2"_s.arg(sts).arg(id));
        QVERIFY(view.Locate(u"NtfID"_s, id));
        QVERIFY(view.RefreshRow());
        QCOMPARE(view.Value(u"Sts"_s).toInt(), sts);
        QCOMPARE(view.Value(u"Sbj"_s).toString(), u"тема %1"_s.arg(sts));
    };
    reread(a, 1);
    reread(b, 2);
    QCOMPARE(f.dm->DB->KeptStatements(), keptBefore + 1);
    other->Execute(u"ALTER TABLE tbNtf ADD COLUMN Extra INTEGER"_s);
    reread(a, 11);
    reread(b, 2);
    QCOMPARE(view.Value(u"Recv"_s).toString(), u"a@example.org"_s);
}

void TestKeptStatements::viewRowFromStep_data()
{
    QTest::addColumn<bool>("atWrittenRow"); // the view stands at the row the step wrote
    QTest::addColumn<bool>("written");      // the step wrote that row's outcome
    QTest::newRow("the written row") << true << true;
    QTest::newRow("another row") << false << true;
    QTest::newRow("nothing written") << true << false;
}

// On the server the step returns the row it wrote whole, and the queue view takes it as a
// re-read gives it (calculated fields too), and only for that row. On SQLite the step
// returns no row (the view reads it again); the view takes the row as a SELECT returns it.
void TestKeptStatements::viewRowFromStep()
{
    QFETCH(bool, atWrittenRow);
    QFETCH(bool, written);
    Fixture f(u"viewstep"_s);
    const int master = f.addMaster(u"Анна"_s);
    const int work = f.addWork(master, test::at(5, 9), test::at(5, 10));
    const int done = f.addNtf(work, written ? 1 : int(nsSent), test::at(1, 8));
    const int next = f.addNtf(work, 0, test::at(1, 9));
    TDataSet& view = *f.dm->tbNtf;
    view.Refresh();
    const NtfRows::TStep step = NtfRows::WriteOutcomeAndClaim(
        *f.dm->DB, done, nsExpired, test::at(2, 12), next, test::at(2, 12));
    QCOMPARE(step.written, written);
    QCOMPARE(step.done.isEmpty(), !(written && test::onServer()));
    QVERIFY(step.claimed);
    QSqlRecord values = step.done;
    if (written && !test::onServer()) {
        std::unique_ptr<TConnection> other = f.connect();
        TParams p;
        p.Set(u"id"_s, done);
        QSqlQuery q = other->Execute(
            u"SELECT NtfID, DT, Sbj, Recv, Msg, ADt, SDt, PDt, Sts FROM tbNtf WHERE NtfID = :id"_s,
            p);
        QVERIFY(q.next());
        values = q.record();
    }

    QVERIFY(view.Locate(u"NtfID"_s, atWrittenRow ? done : next));
    const QVariantList before = rowValues(view);
    QCOMPARE(view.SetRowFrom(values), atWrittenRow && written);
    const QVariantList taken = rowValues(view);
    QVERIFY(view.RefreshRow());
    if (atWrittenRow && written) {
        QCOMPARE(taken, rowValues(view));
        QCOMPARE(view.Value(u"Sts"_s).toInt(), int(nsExpired));
        QCOMPARE(view.Value(u"PDt"_s).toDateTime(), test::at(2, 12));
        QCOMPARE(view.Value(u"clcStsNm"_s).toString(), NtfStateName(int(nsExpired)));
        QCOMPARE(view.Value(u"Recv"_s).toString(), u"a@example.org"_s);
    } else {
        QCOMPARE(taken, before);
    }
}

void TestKeptStatements::sharedDataSetsReadKept_data()
{
    QTest::addColumn<QString>("table"); // the table another workstation changes
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("reader"); // 0: a work by key, 1: the queue's page, 2: a day
    QTest::newRow("a work by key") << u"tbDT"_s << u"ClntNm"_s << 0;
    QTest::newRow("the queue's first page") << u"tbNtf"_s << u"Sbj"_s << 1;
    QTest::newRow("the day's works") << u"tbDT"_s << u"ClntNm"_s << 2;
}

// The reads of the shared datasets stay prepared on the connection: a read again gives what
// is stored now and prepares nothing new, also after another program added a column to the
// table (a kept "SELECT *" would be refused by the server then).
void TestKeptStatements::sharedDataSetsReadKept()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(int, reader);
    Fixture f(u"datasets"_s);
    const int master = f.addMaster(u"Анна"_s);
    const QDateTime begin = test::at(5, 9);
    const int work = f.addWork(master, begin, test::at(5, 10));
    const int ntf = f.addNtf(work, 0, test::at(1, 8));
    const int key = table == u"tbDT"_s ? work : ntf;
    std::unique_ptr<TConnection> other = f.connect();
    TDM& dm = *f.dm;
    const auto read = [&]() -> QString {
        switch (reader) {
        case 0:
            return dm.LoadWork(work) ? dm.tbDT->Value(column).toString() : QString();
        case 1:
            dm.tbNtf->Refresh();
            return dm.tbNtf->Locate(u"NtfID"_s, ntf) ? dm.tbNtf->Value(column).toString()
                                                     : QString();
        default: {
            TDayLayout layout;
            layout.SetMasters({master});
            layout.SetDate(begin.date());
            QString name;
            ReadDayWorks(*dm.qrMstrDay, layout, begin.date(), {},
                         [&](const TDayWorkRecord& r) { name = r.ClntNm; });
            return name;
        }
        }
    };
    const auto store = [&](const QString& value) {
        TParams p;
        p.Set(u"v"_s, value);
        p.Set(u"k"_s, key);
        other->Execute(u"UPDATE %1 SET %2 = :v WHERE %3 = :k"_s.arg(
                           table, column, table == u"tbDT"_s ? u"DTID"_s : u"NtfID"_s),
                       p);
    };
    // A new session keeps nothing yet; opening the work and the queue keeps their reads,
    // and a day's read is kept at its first use.
    if (test::onServer())
        dm.DB->ConnectPostgreSQL(f.server);
    else
        dm.DB->ConnectSQLite(f.files.DBFileName);
    QCOMPARE(dm.DB->KeptStatements(), 0);
    for (TDataSet* ds : {dm.tbDT, dm.tbNtf}) {
        ds->Close();
        ds->Open();
    }
    QCOMPARE(dm.DB->KeptStatements(), 2);
    const int kept = reader == 2 ? 3 : 2;
    store(u"один"_s);
    QCOMPARE(read(), u"один"_s);
    QCOMPARE(dm.DB->KeptStatements(), kept);
    store(u"два"_s);
    QCOMPARE(read(), u"два"_s);
    QCOMPARE(dm.DB->KeptStatements(), kept);
    other->Execute(u"ALTER TABLE %1 ADD COLUMN Extra INTEGER"_s.arg(table));
    store(u"три"_s);
    QCOMPARE(read(), u"три"_s);
    QCOMPARE(read(), u"три"_s);
    QCOMPARE(dm.DB->KeptStatements(), kept);
}

VISTEMAR_TEST_MAIN(TestKeptStatements, QCoreApplication)
#include "tst_keptstatements.moc"
