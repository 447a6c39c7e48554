// The schedule's data side on a real SQLite file: saving a work with the overlap check in
// every path of the editor's result, and reading a day into the day layout.

#include "SchedFixture.h"
#include "core/Exceptions.h"
#include "data/ScheduleDay.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;
using namespace vistemar::test;

namespace {

// "from-to" pairs of the test day in hours, a half hour written ".5", e.g. "10-11,12.5-13".
QList<QPair<QDateTime, QDateTime>> spans(const QString& text)
{
    // Turns hours written as text into a moment of the test day; "10.5" becomes midnight plus
    // 37,800 s, i.e. 10:30.
    const auto at = [](const QString& hours) {
        return hourOf(0).addSecs(qint64(hours.toDouble() * 3600));
    };
    QList<QPair<QDateTime, QDateTime>> out;
    // SkipEmptyParts makes an empty column text yield no spans; every part must contain a '-', or
    // p.at(1) is out of range.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList p = part.split(QLatin1Char('-'));
        out << qMakePair(at(p.at(0)), at(p.at(1)));
    }
    return out;
}

// Inverse of spans: 10:30 gives 37800 / 3600 = 10.5 and prints "10.5", while a whole hour prints
// as "10", so the output matches the expected strings of saving_data.
QString hoursText(const QDateTime& moment)
{
    return QString::number(double(hourOf(0).secsTo(moment)) / 3600);
}

// The stored works of a master as "from-to" pairs, ordered by begin.
QString storedSpans(TDM& dm, int master)
{
    TParams p;
    p.Set(QStringLiteral("m"), master);
    // Ordered by begin so that the joined text can be compared verbatim; a master with no works
    // gives an empty string.
    QSqlQuery q = dm.DB->Execute(
        QStringLiteral("SELECT BeginDT, EndDT FROM tbDT WHERE Mstr = :m ORDER BY BeginDT;"), p);
    QStringList out;
    while (q.next()) {
        const QDateTime b = DateTimeFromDbText(q.value(0).toString());
        const QDateTime e = DateTimeFromDbText(q.value(1).toString());
        out << hoursText(b) + QLatin1Char('-') + hoursText(e);
    }
    return out.join(QLatin1Char(','));
}

} // namespace

class TestScheduleData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saving_data();
    void saving();
    void failedCommitKeepsTheTyping_data();
    void failedCommitKeepsTheTyping();
    void cancelDiscardsAndAbortDeletes();
    void failingAfterPostKeepsTheWork();
    void readingTheDay();
};

// Touching ends are no overlap ("9-10,11-12" takes 10-11), while any shared time refuses the save,
// whether the other work was read with tbDT or stored meanwhile by a second connection. afterPosts
// counts AfterPost calls: 1 for a new work or a moved begin, 0 for an edit that keeps its begin
// and for every refusal.
void TestScheduleData::saving_data()
{
    QTest::addColumn<QString>("stored");    // the master's works before tbDT is read
    QTest::addColumn<QString>("meanwhile"); // stored by another workstation afterwards
    QTest::addColumn<int>("edit");          // index into stored, or -1 for a new work
    QTest::addColumn<double>("begin");      // hours
    QTest::addColumn<double>("end");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("afterPosts");
    QTest::addColumn<QString>("expected"); // the master's works afterwards

    QTest::newRow("new work") << "10-11"
                              << "" << -1 << 12. << 13. << true << 1 << "10-11,12-13";
    QTest::newRow("new work, hour taken meanwhile")
        << ""
        << "12-13" << -1 << 12. << 13. << false << 0 << "12-13";
    QTest::newRow("new work touching both neighbours")
        << "9-10,11-12"
        << "" << -1 << 10. << 11. << true << 1 << "9-10,10-11,11-12";
    QTest::newRow("new work inside a longer one")
        << "10-13"
        << "" << -1 << 11. << 12. << false << 0 << "10-13";
    QTest::newRow("new work covering another") << "11-12"
                                               << "" << -1 << 10. << 13. << false << 0 << "11-12";
    // The edited work's own stored span must not count against it (shortening saves), but its
    // neighbour does.
    QTest::newRow("longer into the next work")
        << "10-11,11-12"
        << "" << 0 << 10. << 13. << false << 0 << "10-11,11-12";
    QTest::newRow("longer, next work stored meanwhile")
        << "10-11"
        << "12-13" << 0 << 10. << 13. << false << 0 << "10-11,12-13";
    QTest::newRow("shortening") << "10-12"
                                << "" << 0 << 10. << 11. << true << 0 << "10-11";
    QTest::newRow("client's name only") << "10-11"
                                        << "" << 0 << 10. << 11. << true << 0 << "10-11";
    QTest::newRow("begin moved") << "10-11"
                                 << "" << 0 << 14. << 15. << true << 1 << "14-15";
    // Works of half-hour slots.
    QTest::newRow("half hours: 10:30-12:00 after 10:00-10:30")
        << "10-10.5"
        << "" << -1 << 10.5 << 12. << true << 1 << "10-10.5,10.5-12";
    QTest::newRow("half hours: 11:30 taken meanwhile")
        << "10-10.5"
        << "11.5-12" << -1 << 10.5 << 12. << false << 0 << "10-10.5,11.5-12";
    // Quarter hours: 10:15-10:45 lies inside 10-11 and is refused.
    QTest::newRow("half hours: inside a half hour")
        << "10-11"
        << "" << -1 << 10.25 << 10.75 << false << 0 << "10-11";
    // Ends exactly at the next work's 12:00 begin, so it is saved; the begin is kept, so AfterPost
    // is not called.
    QTest::newRow("half hours: longer by half an hour")
        << "10.5-11,12-12.5"
        << "" << 0 << 10.5 << 12. << true << 0 << "10.5-12,12-12.5";
}

void TestScheduleData::saving()
{
    QFETCH(QString, stored);
    QFETCH(QString, meanwhile);
    QFETCH(int, edit);
    QFETCH(double, begin);
    QFETCH(double, end);
    QFETCH(bool, saved);
    QFETCH(int, afterPosts);
    QFETCH(QString, expected);

    TSchedFixture f(QStringLiteral("saving"));
    const int master = f.AddMaster(QStringLiteral("Анна"));
    const int other = f.AddMaster(QStringLiteral("Борис"));
    // Another master busy 9:00-18:00 covers every test hour, yet no row is refused because of it:
    // the overlap check is per master.
    f.StoreWork(other, hourOf(9), hourOf(18)); // another master's day counts for nothing
    QList<int> ids;
    for (const auto& [b, e] : spans(stored))
        ids << f.StoreWork(master, b, e);
    TDataSet& works = *f.dm->tbDT;
    // Posted through the second module's own tbDT, so these works are in the database but not in
    // the tbDT being edited.
    if (!meanwhile.isEmpty()) {
        auto second = f.Connect();
        for (const auto& [b, e] : spans(meanwhile)) {
            TDataSet& dt = *second->tbDT;
            dt.Append();
            dt.SetValue(QStringLiteral("Mstr"), master);
            dt.SetValue(QStringLiteral("BeginDT"), b);
            dt.SetValue(QStringLiteral("EndDT"), e);
            dt.Post();
        }
    }
    int calls = 0;
    works.AfterPost = [&calls](TDataSet&) { ++calls; };

    // ZeroDateTime is passed as the old begin of a new work; for an edit it is read after LoadWork
    // and before any change, i.e. the stored begin.
    QDateTime oldBegin = ZeroDateTime();
    if (edit < 0) {
        works.Append();
        works.SetValue(QStringLiteral("Mstr"), master);
    } else {
        QVERIFY(f.dm->LoadWork(ids.at(edit)));
        oldBegin = works.Value(QStringLiteral("BeginDT")).toDateTime();
        works.Edit();
    }
    const QDateTime midnight = hourOf(0);
    // begin * 3600 is exact for the quarter and half hours used, e.g. 10.25 gives 36,900 s.
    works.SetValue(QStringLiteral("BeginDT"), midnight.addSecs(qint64(begin * 3600)));
    works.SetValue(QStringLiteral("EndDT"), midnight.addSecs(qint64(end * 3600)));
    works.SetValue(QStringLiteral("ClntNm"), QStringLiteral("Вера"));

    // Kept so that a refusal can be shown to leave tbDT in the same Insert or Edit state.
    const TDataSetState editing = works.State();
    const auto outcome = f.dm->ApplyWorkEdit(TDM::mrOk, oldBegin);
    QCOMPARE(outcome, saved ? TDM::TWorkEditOutcome::Saved : TDM::TWorkEditOutcome::Refused);
    QCOMPARE(calls, afterPosts);
    QVERIFY(works.AfterPost); // put back after a post without it
    QCOMPARE(storedSpans(*f.dm, master), expected);
    QVERIFY(!f.dm->DB->InTransaction());
    // A refusal keeps everything typed for the user to change; giving up then leaves tbDT
    // as the database holds it: a refused new work gone, a refused edit undone.
    QCOMPARE(works.State(), saved ? TDataSetState::Browse : editing);
    QCOMPARE(works.Value(QStringLiteral("ClntNm")).toString(), QStringLiteral("Вера"));
    QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(),
             midnight.addSecs(qint64(end * 3600)));
    // Cancelling a refused edit must give Cancelled and bring tbDT back to the database's view.
    if (!saved)
        QCOMPARE(f.dm->ApplyWorkEdit(TDM::mrCancel, oldBegin), TDM::TWorkEditOutcome::Cancelled);
    // tbDT holds the one work as stored: a refused new work none.
    if (edit < 0 && !saved) {
        QVERIFY(works.IsEmpty());
    } else {
        // Reloading the shown work and comparing begin and end proves the row in memory equals the
        // stored one, e.g. 10-11 after a refused lengthening.
        QCOMPARE(works.RecordCount(), 1);
        const QDateTime shownBegin = works.Value(QStringLiteral("BeginDT")).toDateTime();
        const QDateTime shownEnd = works.Value(QStringLiteral("EndDT")).toDateTime();
        QVERIFY(f.dm->LoadWork(works.Value(QStringLiteral("DTID")).toInt()));
        QCOMPARE(shownBegin, works.Value(QStringLiteral("BeginDT")).toDateTime());
        QCOMPARE(shownEnd, works.Value(QStringLiteral("EndDT")).toDateTime());
    }
}

void TestScheduleData::failedCommitKeepsTheTyping_data()
{
    QTest::addColumn<bool>("isNew");
    QTest::newRow("new work") << true;
    QTest::newRow("edited work") << false;
}

// The post of the work went through but its commit failed: nothing is stored, and what the
// user typed is back in an edit of tbDT, to be saved again or given up.
void TestScheduleData::failedCommitKeepsTheTyping()
{
    QFETCH(bool, isNew);
    TSchedFixture f(QStringLiteral("commitfails"));
    const int master = f.AddMaster(QStringLiteral("Анна"));
    const int id = f.StoreWork(master, hourOf(10), hourOf(11), QStringLiteral("стрижка"));
    TDataSet& works = *f.dm->tbDT;
    // A deferred foreign key that every write of tbDT breaks: SQLite refuses the COMMIT.
    TConnection& db = *f.dm->DB;
    // Foreign keys are off by default in SQLite; tFk references an empty tPk, so each tbDT write
    // inserts an orphan row, and because the key is deferred the violation only surfaces at
    // COMMIT, after the post succeeded.
    db.Execute(QStringLiteral("PRAGMA foreign_keys = ON;"));
    db.Execute(QStringLiteral("CREATE TABLE tPk (k INTEGER PRIMARY KEY);"));
    db.Execute(QStringLiteral("CREATE TABLE tFk (k INTEGER REFERENCES tPk (k) "
                              "DEFERRABLE INITIALLY DEFERRED);"));
    db.Execute(QStringLiteral("CREATE TRIGGER tIns AFTER INSERT ON tbDT BEGIN "
                              "INSERT INTO tFk VALUES (1); END;"));
    db.Execute(QStringLiteral("CREATE TRIGGER tUpd AFTER UPDATE ON tbDT BEGIN "
                              "INSERT INTO tFk VALUES (1); END;"));

    QDateTime oldBegin = ZeroDateTime();
    if (isNew) {
        works.Append();
        works.SetValue(QStringLiteral("Mstr"), master);
        works.SetValue(QStringLiteral("BeginDT"), hourOf(12));
        works.SetValue(QStringLiteral("EndDT"), hourOf(14));
    } else {
        QVERIFY(f.dm->LoadWork(id));
        oldBegin = hourOf(10);
        works.Edit();
        works.SetValue(QStringLiteral("EndDT"), hourOf(12));
    }
    works.SetValue(QStringLiteral("ClntNm"), QStringLiteral("Вера"));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.dm->SaveWorkChecked(oldBegin));

    // The failed commit left no transaction open, and tbDT's stored span is still 10-11.
    QVERIFY(!db.InTransaction());
    QCOMPARE(storedSpans(*f.dm, master), QStringLiteral("10-11"));
    QCOMPARE(works.State(), isNew ? TDataSetState::Insert : TDataSetState::Edit);
    QCOMPARE(works.Value(QStringLiteral("ClntNm")).toString(), QStringLiteral("Вера"));
    // For an edit, Txt still holds the stored "стрижка", so the typed values are laid over the
    // loaded row, not over an empty one.
    QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(), hourOf(isNew ? 14 : 12));
    QCOMPARE(works.Value(QStringLiteral("Txt")).toString(),
             isNew ? QString() : QStringLiteral("стрижка"));

    // Once the database takes it again, the same edit is stored.
    db.Execute(QStringLiteral("DROP TRIGGER tIns;"));
    db.Execute(QStringLiteral("DROP TRIGGER tUpd;"));
    QVERIFY(f.dm->SaveWorkChecked(oldBegin));
    QCOMPARE(storedSpans(*f.dm, master),
             isNew ? QStringLiteral("10-11,12-14") : QStringLiteral("10-12"));
}

void TestScheduleData::cancelDiscardsAndAbortDeletes()
{
    TSchedFixture f(QStringLiteral("cancel"));
    const int master = f.AddMaster(QStringLiteral("Анна"));
    const int id = f.StoreWork(master, hourOf(10), hourOf(11));
    TDataSet& works = *f.dm->tbDT;
    QVERIFY(f.dm->LoadWork(id));
    int deletes = 0;
    // Counts deletes so that mrAbort is shown to go through the dataset's delete and its
    // BeforeDelete handler.
    works.BeforeDelete = [&deletes](TDataSet&) { ++deletes; };

    works.Append();
    works.SetValue(QStringLiteral("Mstr"), master);
    works.SetValue(QStringLiteral("BeginDT"), hourOf(12));
    works.SetValue(QStringLiteral("EndDT"), hourOf(13));
    // Cancelling an append discards the new row, leaving only the loaded work.
    QCOMPARE(f.dm->ApplyWorkEdit(TDM::mrCancel, ZeroDateTime()), TDM::TWorkEditOutcome::Cancelled);
    QCOMPARE(works.RecordCount(), 1);

    // Places the cursor on the stored work again before editing it.
    QVERIFY(works.Locate(QStringLiteral("DTID"), id));
    works.Edit();
    works.SetValue(QStringLiteral("EndDT"), hourOf(12));
    QCOMPARE(f.dm->ApplyWorkEdit(TDM::mrCancel, hourOf(10)), TDM::TWorkEditOutcome::Cancelled);
    QCOMPARE(works.Value(QStringLiteral("EndDT")).toDateTime(), hourOf(11));
    QCOMPARE(storedSpans(*f.dm, master), QStringLiteral("10-11"));

    // Abort deletes the work from both the database and tbDT.
    QCOMPARE(f.dm->ApplyWorkEdit(TDM::mrAbort, hourOf(10)), TDM::TWorkEditOutcome::Deleted);
    QCOMPARE(deletes, 1);
    QCOMPARE(storedSpans(*f.dm, master), QString());
    QCOMPARE(works.RecordCount(), 0);
}

// Making the notifications fails after the work was committed: the error is reported and
// the work stays stored, as the row in memory shows.
void TestScheduleData::failingAfterPostKeepsTheWork()
{
    TSchedFixture f(QStringLiteral("afterpost"));
    const int master = f.AddMaster(QStringLiteral("Анна"));
    TDataSet& works = *f.dm->tbDT;
    // Stands for a notification step that fails after the work's commit.
    works.AfterPost = [](TDataSet&) { throw EDatabaseError(QStringLiteral("сбой")); };
    works.Append();
    works.SetValue(QStringLiteral("Mstr"), master);
    works.SetValue(QStringLiteral("BeginDT"), hourOf(12));
    works.SetValue(QStringLiteral("EndDT"), hourOf(13));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.dm->SaveWorkChecked(ZeroDateTime()));
    // Although the error propagates, the work is stored, and tbDT shows it as a posted row in
    // Browse state with no open transaction.
    QCOMPARE(storedSpans(*f.dm, master), QStringLiteral("12-13"));
    QCOMPARE(works.RecordCount(), 1);
    QCOMPARE(works.State(), TDataSetState::Browse);
    QVERIFY(!f.dm->DB->InTransaction());
}

void TestScheduleData::readingTheDay()
{
    TSchedFixture f(QStringLiteral("day"));
    TDataSet& day = *f.dm->qrMstrDay;

    TDayLayout layout;
    // No masters and no callback: the read must still keep the date on the dataset.
    layout.SetMasters({});
    layout.SetDate(kSchedDay);
    ReadDayWorks(day, layout, kSchedDay, {});
    QCOMPARE(ScheduleDate(day), kSchedDay); // the date is kept also without masters

    const int anna = f.AddMaster(QStringLiteral("Анна"));
    const int boris = f.AddMaster(QStringLiteral("Борис"));
    const int w1 = f.StoreWork(anna, hourOf(10), hourOf(12), QStringLiteral("стрижка"));
    // hourOf(-1) is 23:00 of the day before, so this work begins outside the day and is not shown,
    // even though it ends at 10:00.
    f.StoreWork(anna, hourOf(-1), hourOf(10));       // began the day before: not shown
    f.StoreWork(anna, QVariant(), hourOf(15));       // no begin: not shown
    f.StoreWork(anna, hourOf(14), QVariant());       // no end: not shown
    f.StoreWork(anna, hourOf(10, 1), hourOf(11, 1)); // the next day
    const int w2 = f.StoreWork(boris, hourOf(17), hourOf(19), QStringLiteral("маникюр"));
    // Without a text the block shows the client's name.
    const int w3 = f.StoreWork(boris, hourOf(12), hourOf(13), QStringLiteral("  "));
    TParams name;
    name.Set(QStringLiteral("id"), w3);
    f.dm->DB->Execute(QStringLiteral("UPDATE tbDT SET ClntNm = 'Вера' WHERE DTID = :id;"), name);

    layout.SetMasters({anna, boris});
    layout.SetDate(kSchedDay);
    QStringList texts;
    ReadDayWorks(day, layout, kSchedDay, [&](int col, int row, const QString& text) {
        texts << QStringLiteral("%1,%2:%3").arg(col).arg(row).arg(text);
    });
    // Each column is half an hour starting at 9:00 in column 1: 10:00 → 3, 12:00 → 7, 17:00 → 9 +
    // 16/2 → 17. Anna's works are on row 2 and Boris's on row 3, in the order given to SetMasters;
    // only the first cell of a block gets text.
    QCOMPARE(texts, (QStringList{QStringLiteral("3,2:стрижка"), QStringLiteral("7,3:Вера"),
                                 QStringLiteral("17,3:маникюр")}));
    // A 10-12 work fills columns 3 to 6; every column from 17 to the last belongs to the 17-19
    // work.
    for (int c = 1; c < layout.ColCount(); ++c) {
        QCOMPARE(layout.DTIDAt(c, 2), (c >= 3 && c <= 6) ? w1 : 0);
        QCOMPARE(layout.DTIDAt(c, 3), c >= 17 ? w2 : (c >= 7 && c <= 8) ? w3 : 0);
    }
    QCOMPARE(ScheduleDate(day), kSchedDay);
    // The day dataset is left closed after reading.
    QVERIFY(!day.Active());
}

VISTEMAR_TEST_MAIN(TestScheduleData, QCoreApplication)
#include "tst_schedule_data.moc"
