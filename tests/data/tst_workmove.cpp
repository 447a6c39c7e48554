// Moving a work and undoing the last delete or move, on a real SQLite file or, with
// VISTEMAR_TEST_PG, on the PostgreSQL test server: what is stored, which notifications are
// made, withdrawn or put back, and the refusals when the place is taken or another
// workstation changed the work.

#include "LayerFixture.h"
#include "core/Clock.h"
#include "core/NtfState.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace vistemar;
using namespace Qt::StringLiterals;

using test::at;

namespace {

// Every column of every row a statement reads, as text.
QStringList dump(TConnection& c, const QString& sql)
{
    // NULL columns are written as the word NULL so they differ from empty text, and columns are
    // joined with a bar. Two dumps are therefore equal only when every row holds the same values
    // in the same order.
    QSqlQuery q = c.Execute(sql);
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.isNull(i) ? u"NULL"_s : q.value(i).toString());
        rows << values.join(u'|');
    }
    return rows;
}

// Adds two masters, created in the constructor, whose ids the tests use to book works on either
// row.
struct Fixture : test::Fixture
{
    int anna = 0;
    int olga = 0;

    explicit Fixture(const QString& name)
        : test::Fixture(name)
    {
        anna = addMaster(u"Анна"_s);
        olga = addMaster(u"Ольга"_s);
    }

    // A work stored as the editor stores it: with its booking message and reminder.
    int book(int master, const QDateTime& begin, int minutes = 60)
    {
        // The work dataset is closed and reopened with pDTID set to 0 before each booking, so each
        // call starts from the same selection rather than from whatever an earlier call left open.
        TDataSet& dt = *dm->tbDT;
        dt.Close();
        dt.SetParam(u"pDTID"_s, 0);
        dt.Open();
        dt.Append();
        dt.SetValue(u"Mstr"_s, master);
        dt.SetValue(u"BeginDT"_s, begin);
        // The length is given in minutes: a 90-minute work beginning at 11:00 ends at 12:30.
        dt.SetValue(u"EndDT"_s, begin.addSecs(60 * minutes));
        dt.SetValue(u"ClntNm"_s, u"Орлова Екатерина"_s);
        dt.SetValue(u"ClntTel"_s, u"79001234567"_s);
        dt.SetValue(u"Txt"_s, u"Стрижка и укладка"_s);
        // A null time is passed to the checked save. A refused save makes the helper return 0,
        // which is why callers compare the id with 0.
        if (!dm->SaveWorkChecked(QDateTime()))
            return 0;
        // The id is read back from the dataset after the save, so it is the value stored with the
        // row.
        return dt.Value(u"DTID"_s).toInt();
    }

    QStringList work(int id)
    {
        // The full stored row of the work; an empty list means the work is gone.
        return dump(*dm->DB, u"SELECT * FROM tbDT WHERE DTID = %1"_s.arg(id));
    }
    // condition is pasted into the SQL text as it stands; the default 1 = 1 keeps every row.
    // Ordering by NtfID makes dumps comparable between calls.
    QStringList ntf(int id, const QString& condition = u"1 = 1"_s)
    {
        return dump(
            *dm->DB,
            u"SELECT * FROM tbNtf WHERE DT = %1 AND %2 ORDER BY NtfID"_s.arg(id).arg(condition));
    }
    // The due times of the work's waiting notifications.
    QStringList waitingDue(int id)
    {
        // Only the SDt column of rows with Sts 0, ordered by due time.
        return dump(*dm->DB,
                    u"SELECT SDt FROM tbNtf WHERE DT = %1 AND Sts = 0 ORDER BY SDt"_s.arg(id));
    }
};

} // namespace

class TestWorkMove : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test runs with the clock fixed, and cleanup clears it so later code sees the real time
    // again.
    void init() { Clock::SetFixedNow(at(1, 10)); }
    void cleanup() { Clock::ClearFixedNow(); }

    void move_data();
    void move();
    void undoDeleteBringsBackTheWorkAndItsWaitingNotifications();
    void undoMoveGoesBack();
    void undoRefusedAfterAnotherWorkstation_data();
    void undoRefusedAfterAnotherWorkstation();
    void undoOfADeleteWaitsForItsPlace();
};

void TestWorkMove::move_data()
{
    // minutes is the work's length, toOlga moves it to the second master's row, hour is the new
    // begin, outcome is the expected TMoveOutcome as an int, and remade tells whether its
    // notifications are replaced.
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("toOlga");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("remade");

    using O = TDM::TMoveOutcome;
    // The moved work begins at 09:00 on Anna's row; Anna works again at 12:00-13:00, Olga at
    // 14:00-15:00.
    QTest::newRow("later, same master") << 60 << false << 15 << int(O::Moved) << true;
    // Only the master changes and the time stays the same, so the notifications stay as they are.
    QTest::newRow("other master, same time: notifications kept")
        << 60 << true << 9 << int(O::Moved) << false;
    QTest::newRow("other master and time") << 60 << true << 11 << int(O::Moved) << true;
    // Sixty minutes from 11:00 end at 12:00, exactly when the next work begins; touching ends
    // count as free.
    QTest::newRow("up to the next work") << 60 << false << 11 << int(O::Moved) << true;
    QTest::newRow("into the next work") << 60 << false << 12 << int(O::Busy) << false;
    // Ninety minutes from 11:00 end at 12:30, which overlaps the work at 12:00.
    QTest::newRow("over the next work's begin") << 90 << false << 11 << int(O::Busy) << false;
    QTest::newRow("onto another master's work") << 60 << true << 14 << int(O::Busy) << false;
    // The same master and the same hour: nothing is written and no undo is recorded.
    QTest::newRow("where it is") << 60 << false << 9 << int(O::Unchanged) << false;
}

void TestWorkMove::move()
{
    QFETCH(int, minutes);
    QFETCH(bool, toOlga);
    QFETCH(int, hour);
    QFETCH(int, outcome);
    QFETCH(bool, remade);

    Fixture f(u"move"_s);
    // The other two bookings are the obstacles the data rows move into or next to.
    const int id = f.book(f.anna, at(5, 9), minutes);
    QVERIFY(f.book(f.anna, at(5, 12)) != 0);
    QVERIFY(f.book(f.olga, at(5, 14)) != 0);
    QVERIFY(id != 0);
    const QStringList workBefore = f.work(id);
    const QStringList ntfBefore = f.ntf(id);
    // One booking message and one reminder.
    QCOMPARE(ntfBefore.size(), 2);
    const int master = toOlga ? f.olga : f.anna;

    QCOMPARE(int(f.dm->MoveWork(id, master, at(5, hour))), outcome);

    // A refused or unchanged move leaves the row and its notifications exactly as they were and
    // leaves nothing to undo.
    if (outcome != int(TDM::TMoveOutcome::Moved)) {
        QCOMPARE(f.work(id), workBefore);
        QCOMPARE(f.ntf(id), ntfBefore);
        QVERIFY(!f.dm->CanUndo());
        return;
    }
    QVERIFY(f.dm->CanUndo());
    const QDateTime begin = at(5, hour);
    TDataSet& dt = *f.dm->tbDT;
    // The dataset stays on the moved row in Browse state, with its length and text kept.
    QCOMPARE(dt.Value(u"Mstr"_s).toInt(), master);
    QCOMPARE(dt.Value(u"BeginDT"_s).toDateTime(), begin);
    QCOMPARE(dt.Value(u"EndDT"_s).toDateTime(), begin.addSecs(60 * minutes));
    QCOMPARE(dt.Value(u"Txt"_s).toString(), u"Стрижка и укладка"_s);
    QCOMPARE(dt.State(), TDataSetState::Browse);
    if (!remade) {
        QCOMPARE(f.ntf(id), ntfBefore);
        return;
    }
    // The old ones withdrawn; a booking message due now and a reminder a day before.
    const QStringList now = f.ntf(id);
    // Each old row must differ from its earlier dump, whether it was removed or changed.
    for (const QString& row : ntfBefore)
        QVERIFY(!now.contains(row));
    const QStringList due = f.waitingDue(id);
    QCOMPARE(due.size(), 2);
    // waitingDue sorts by due time, so the booking message due at the fixed now comes first. The
    // reminder follows, at the new hour padded to two digits: hour 9 looks for "09:00:00".
    QVERIFY2(due.at(0).contains(u"2021-07-01"_s) && due.at(0).contains(u"10:00:00"_s),
             qPrintable(due.join(u',')));
    QVERIFY2(due.at(1).contains(u"2021-07-04"_s) &&
                 due.at(1).contains(u"%1:00:00"_s.arg(hour, 2, 10, QChar(u'0'))),
             qPrintable(due.join(u',')));
}

void TestWorkMove::undoDeleteBringsBackTheWorkAndItsWaitingNotifications()
{
    Fixture f(u"undodelete"_s);
    const int id = f.book(f.anna, at(5, 9));
    // One message went out already; it must stay as it is and never come back as waiting.
    const int sent = f.addNtf(id, nsSent, at(1, 9));
    const QStringList workBefore = f.work(id);
    const QStringList ntfBefore = f.ntf(id);
    QCOMPARE(ntfBefore.size(), 3);

    QVERIFY(f.dm->LoadWork(id));
    // The typed name is an edit that is never posted; aborting deletes the work, and the later
    // comparison with workBefore shows the name never reached the table.
    f.dm->tbDT->Edit();
    f.dm->tbDT->SetValue(u"ClntNm"_s, u"typed, never stored"_s);
    QCOMPARE(int(f.dm->ApplyWorkEdit(TDM::mrAbort, at(5, 9))), int(TDM::TWorkEditOutcome::Deleted));
    QVERIFY(f.work(id).isEmpty());
    // Only the sent message is left once the work is deleted.
    QCOMPARE(f.ntf(id).size(), 1);
    QCOMPARE(f.dm->LastChange().kind, TDM::TUndoKind::Delete);
    QCOMPARE(f.dm->LastChange().WorkId(), id);

    // The undo restores the row and all three notifications exactly as dumped, ids included.
    QCOMPARE(int(f.dm->UndoLast()), int(TDM::TUndoOutcome::Undone));
    QCOMPARE(f.work(id), workBefore);
    QCOMPARE(f.ntf(id), ntfBefore);
    QCOMPARE(f.ntf(id, u"Sts = %1"_s.arg(int(nsSent))).size(), 1);
    // The first column is NtfID, so the sent row keeps its original number.
    QCOMPARE(f.ntf(id, u"Sts = %1"_s.arg(int(nsSent))).first().section(u'|', 0, 0),
             QString::number(sent));
    // Undo goes back only one step: after it nothing is left, and a second call reports Nothing.
    QVERIFY(!f.dm->CanUndo());
    QCOMPARE(int(f.dm->UndoLast()), int(TDM::TUndoOutcome::Nothing));

    // A new work after the undo still gets a new number.
    QVERIFY(f.book(f.olga, at(6, 9)) > id);
}

void TestWorkMove::undoMoveGoesBack()
{
    Fixture f(u"undomove"_s);
    const int id = f.book(f.anna, at(5, 9));
    const QStringList workBefore = f.work(id);
    const QStringList dueBefore = f.waitingDue(id);

    QCOMPARE(int(f.dm->MoveWork(id, f.olga, at(6, 15))), int(TDM::TMoveOutcome::Moved));
    QVERIFY(f.waitingDue(id) != dueBefore);
    QCOMPARE(f.dm->LastChange().kind, TDM::TUndoKind::Move);
    // The recorded change holds the place before the move: the first master at 9:00.
    QCOMPARE(f.dm->LastChange().MasterId(), f.anna);
    QCOMPARE(f.dm->LastChange().Begin(), at(5, 9));

    QCOMPARE(int(f.dm->UndoLast()), int(TDM::TUndoOutcome::Undone));
    QCOMPARE(f.work(id), workBefore);
    // Back where it was, with the notifications such a move makes: the old time's again.
    QCOMPARE(f.waitingDue(id), dueBefore);
    QVERIFY(!f.dm->CanUndo());
}

void TestWorkMove::undoRefusedAfterAnotherWorkstation_data()
{
    // elsewhere is run on a second connection with :id bound to the work's id.
    QTest::addColumn<bool>("deleteFirst");
    QTest::addColumn<QString>("elsewhere");

    QTest::newRow("moved, then renamed elsewhere")
        << false << u"UPDATE tbDT SET ClntNm = 'Иванова' WHERE DTID = :id"_s;
    QTest::newRow("moved, then moved elsewhere")
        << false
        << u"UPDATE tbDT SET BeginDT = '2021-07-07 10:00:00', "
           "EndDT = '2021-07-07 11:00:00' WHERE DTID = :id"_s;
    QTest::newRow("moved, then deleted elsewhere")
        << false << u"DELETE FROM tbDT WHERE DTID = :id"_s;
    // The deleted work comes back under the same id but with other contents.
    QTest::newRow("deleted, then brought back elsewhere")
        << true << u"INSERT INTO tbDT (DTID, Mstr, ClntNm) VALUES (:id, 1, 'Иванова')"_s;
}

void TestWorkMove::undoRefusedAfterAnotherWorkstation()
{
    QFETCH(bool, deleteFirst);
    QFETCH(QString, elsewhere);

    Fixture f(u"undorefused"_s);
    const int id = f.book(f.anna, at(5, 9));
    if (deleteFirst) {
        QVERIFY(f.dm->LoadWork(id));
        f.dm->DeleteWork();
    } else {
        QCOMPARE(int(f.dm->MoveWork(id, f.anna, at(5, 13))), int(TDM::TMoveOutcome::Moved));
    }
    QVERIFY(f.dm->CanUndo());

    // A separate connection plays the other workstation.
    std::unique_ptr<TConnection> other = f.connect();
    TParams params;
    params.Set(u"id"_s, id);
    other->Execute(elsewhere, params);
    const QStringList workThere = f.work(id);
    const QStringList ntfThere = f.ntf(id);

    // Changed means the undo is refused and dropped: the row and notifications stay as the other
    // connection left them.
    QCOMPARE(int(f.dm->UndoLast()), int(TDM::TUndoOutcome::Changed));
    QCOMPARE(f.work(id), workThere);
    QCOMPARE(f.ntf(id), ntfThere);
    QVERIFY(!f.dm->CanUndo());
}

void TestWorkMove::undoOfADeleteWaitsForItsPlace()
{
    Fixture f(u"undobusy"_s);
    const int id = f.book(f.anna, at(5, 9));
    const QStringList workBefore = f.work(id);
    QVERIFY(f.dm->LoadWork(id));
    f.dm->DeleteWork();

    // Another workstation books the freed hour.
    std::unique_ptr<TConnection> other = f.connect();
    TParams params;
    params.Set(u"m"_s, f.anna);
    // 9:30–10:30 overlaps the deleted work's 9:00–10:00.
    other->Execute(u"INSERT INTO tbDT (Mstr, BeginDT, EndDT) VALUES (:m, '2021-07-05 09:30:00', "
                   "'2021-07-05 10:30:00')"_s,
                   params);
    // Unlike Changed, Busy keeps the undo available for a later try.
    QCOMPARE(int(f.dm->UndoLast()), int(TDM::TUndoOutcome::Busy));
    QVERIFY(f.work(id).isEmpty());
    QVERIFY(f.dm->CanUndo());

    // Once the hour is free again, the same undo succeeds.
    other->Execute(u"DELETE FROM tbDT WHERE BeginDT = '2021-07-05 09:30:00'"_s);
    QCOMPARE(int(f.dm->UndoLast()), int(TDM::TUndoOutcome::Undone));
    QCOMPARE(f.work(id), workBefore);
}

VISTEMAR_TEST_MAIN(TestWorkMove, QCoreApplication)
#include "tst_workmove.moc"
