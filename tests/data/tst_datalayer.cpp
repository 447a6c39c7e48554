// The data layer on a real SQLite file, or with VISTEMAR_TEST_PG on the PostgreSQL test
// server: dialect translation, the data module's statements, and the dataset behaviour the
// rest of the program relies on.

#include "LayerFixture.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "data/Schema.h"
#include "data/SqlDialect.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <ctime>
#include <thread>

using namespace vistemar;

using test::at;
using test::Fixture;
using test::onServer;

// Each test that needs a database builds its own Fixture, so every row of a data-driven test
// starts from an empty schema. translation and readingStatements need no database.
class TestDataLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void translation_data();
    void translation();
    void readingStatements_data();
    void readingStatements();
    void dayQueryReturnsWorksBeginningOnTheDay();
    void overlapCount_data();
    void overlapCount();
    void deleteWaitingNotificationsOfOneWork();
    void insertReadsKeyBackAndEventsCanBeDetached();
    void notificationsStaySortedAndUpdateThroughExplicitStatements();
    void dateTimesAreStoredReadableAndExact();
    void connectionErrors_data();
    void connectionErrors();
    void missingColumnFailsOnOpen();
    void emptyConfigurationTableOpens();
    void editConflictIsReported();
    void templatesExpandAgainstTheCurrentWork();
    void transactionsNestAndHoldTheWriteLock();
    void conditionalUpdateClaimsARowOnce();
    void committedRowsReachTheFileWhileOpen();
    void mastersSortInRussianDictionaryOrder();
    void serverConnectionErrors_data();
    void serverConnectionErrors();
    void serverRestartReconnectsOnce();
    void commitAfterASwallowedErrorIsNotSilent();
    void changesReachOtherWorkstations();
    void masterRules_data();
    void masterRules();
};

void TestDataLayer::translation_data()
{
    // The Jet statement as the program writes it, the expected SQLite text, and the parameter
    // names in the order in which the ? marks bind.
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("sqlite");
    QTest::addColumn<QStringList>("params");

    // DELETE * becomes plain DELETE, and the named :pDTID becomes a positional ? whose name is
    // kept in the list.
    QTest::newRow("delete star")
        << QStringLiteral("DELETE * FROM tbNtf WHERE (((tbNtf.Sts)=0) AND ((tbNtf.DT)=:pDTID));")
        << QStringLiteral("DELETE FROM tbNtf WHERE (((tbNtf.Sts)=0) AND ((tbNtf.DT)=?));")
        << QStringList{QStringLiteral("pDTID")};
    // Leading blanks are dropped, and the keywords come out upper case with single spaces.
    QTest::newRow("delete star in any case and spacing")
        << QStringLiteral("  delete\t*  from tbCfg;") << QStringLiteral("DELETE FROM tbCfg;")
        << QStringList{};
    // FROMx is not the word FROM, and the second match lies inside a literal, so the text comes
    // back unchanged.
    QTest::newRow("a star not between DELETE and FROM stays")
        << QStringLiteral("DELETE * FROMx; SELECT 'DELETE * FROM t'")
        << QStringLiteral("DELETE * FROMx; SELECT 'DELETE * FROM t'") << QStringList{};
    // DateAdd("d",n,date) becomes datetime(date, n || ' days'), which moves the date argument
    // first. The names follow that order, and :pDt appears twice because each ? binds on its own.
    QTest::newRow("DateAdd binds the date before the count")
        << QStringLiteral("SELECT * FROM t WHERE a<DateAdd(\"d\",:n,:pDt) AND b=:pDt")
        << QStringLiteral("SELECT * FROM t WHERE a<datetime(?, (?) || ' days') AND b=?")
        << QStringList{QStringLiteral("pDt"), QStringLiteral("n"), QStringLiteral("pDt")};
    // The colon inside either literal is text, not a parameter. The double-quoted literal becomes
    // single-quoted and the bracketed name a double-quoted identifier, leaving :e as the only
    // parameter.
    QTest::newRow("colons inside literals are text")
        << QStringLiteral("SELECT ':x' AS a, \"b:y\" AS b, [c d] FROM t WHERE e = :e")
        << QStringLiteral("SELECT ':x' AS a, 'b:y' AS b, \"c d\" FROM t WHERE e = ?")
        << QStringList{QStringLiteral("e")};
    // Moving the literal into single quotes doubles its apostrophe.
    QTest::newRow("quote inside a double-quoted literal")
        << QStringLiteral("SELECT \"it's\"") << QStringLiteral("SELECT 'it''s'") << QStringList{};
    // Name columns in the ORDER BY, such as ClntNm and MstrNm, get COLLATE ru_RU before their
    // direction, with or without their table or brackets; BeginDT keeps the default order.
    QTest::newRow("names sort by the name collation")
        << QStringLiteral("SELECT * FROM tbDT ORDER BY tbDT.ClntNm DESC, BeginDT, [MstrNm];")
        << QStringLiteral("SELECT * FROM tbDT ORDER BY tbDT.ClntNm COLLATE ru_RU DESC, BeginDT, "
                          "\"MstrNm\" COLLATE ru_RU;")
        << QStringList{};
    QTest::newRow("an Nm inside a literal is no name column")
        << QStringLiteral("SELECT * FROM tbMstr WHERE MstrNm = 'ORDER BY MstrNm'")
        << QStringLiteral("SELECT * FROM tbMstr WHERE MstrNm = 'ORDER BY MstrNm'") << QStringList{};
    // The semicolon inside the literal does not end the statement, so the ORDER BY after it is
    // still rewritten.
    QTest::newRow("the clause after a literal")
        << QStringLiteral("SELECT * FROM tbDT WHERE Txt = 'a;b' ORDER BY ClntNm")
        << QStringLiteral("SELECT * FROM tbDT WHERE Txt = 'a;b' ORDER BY ClntNm COLLATE ru_RU")
        << QStringList{};
    // Keywords and columns match in any case. The terms are rejoined with ", ", while other
    // spacing, LIMIT and the closing semicolon stay as written.
    QTest::newRow("any case and spacing, LIMIT and the closing semicolon kept")
        << QStringLiteral("select * from tbMstr\norder\tby  mstrnm asc , x  LIMIT 5 ;\n")
        << QStringLiteral(
               "select * from tbMstr\norder\tby  mstrnm COLLATE ru_RU asc, x  LIMIT 5 ;\n")
        << QStringList{};
    QTest::newRow("bracketed names, with and without their table")
        << QStringLiteral("SELECT * FROM t ORDER BY [Nm], t.[Clnt Nm] DESC")
        << QStringLiteral(
               "SELECT * FROM t ORDER BY \"Nm\" COLLATE ru_RU, t.\"Clnt Nm\" COLLATE ru_RU DESC")
        << QStringList{};
    // None of these is a bare name column: an unqualified Nm, a longer name, an expression, a
    // deeper qualification, a function call, or a direction word other than ASC or DESC. So all
    // stay as written.
    QTest::newRow("terms that are no name column")
        << QStringLiteral("SELECT * FROM t ORDER BY Nm, NmX, MstrNm + 1, MstrNm.x, lower(ClntNm), "
                          "ClntNm DESCENDING, ClntNmASC")
        << QStringLiteral("SELECT * FROM t ORDER BY Nm, NmX, MstrNm + 1, MstrNm.x, lower(ClntNm), "
                          "ClntNm DESCENDING, ClntNmASC")
        << QStringList{};
    QTest::newRow("no clause: words that only contain ORDER, BY or LIMIT")
        << QStringLiteral("SELECT reorder BY MstrNm, ORDER BYMstrNm FROM t")
        << QStringLiteral("SELECT reorder BY MstrNm, ORDER BYMstrNm FROM t") << QStringList{};
    // With a second statement after the semicolon, the whole text is expected back untouched, the
    // MstrNm term included.
    QTest::newRow("a semicolon inside the clause ends it")
        << QStringLiteral("SELECT * FROM t ORDER BY MstrNm; SELECT 1")
        << QStringLiteral("SELECT * FROM t ORDER BY MstrNm; SELECT 1") << QStringList{};
}

void TestDataLayer::readingStatements_data()
{
    // Whether IsReadingStatement counts the text as a plain read.
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("reading");
    QTest::newRow("select") << QStringLiteral("SELECT 1") << true;
    QTest::newRow("any case, leading spaces") << QStringLiteral(" \n\tselect * from t") << true;
    // Leading blanks and opening parentheses are skipped before the first word is taken.
    QTest::newRow("parentheses first") << QStringLiteral("((SELECT 1) UNION (SELECT 2))") << true;
    QTest::newRow("the word alone") << QStringLiteral("SELECT") << true;
    QTest::newRow("a parenthesis after the word") << QStringLiteral("SELECT(1)") << true;
    // The word must end at a character that cannot continue an identifier, so SELECTED and
    // SELECT_1 are other words.
    QTest::newRow("a longer word") << QStringLiteral("SELECTED FROM t") << false;
    QTest::newRow("an identifier") << QStringLiteral("SELECT_1") << false;
    QTest::newRow("a select inside a write")
        << QStringLiteral("INSERT INTO t SELECT * FROM u") << false;
    QTest::newRow("the word in a literal") << QStringLiteral("'SELECT' ") << false;
    // A leading comment is not skipped, so such a statement is not counted as a read.
    QTest::newRow("after a comment: run once") << QStringLiteral("-- x\nSELECT 1") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestDataLayer::readingStatements()
{
    QFETCH(QString, statement);
    QFETCH(bool, reading);
    QCOMPARE(IsReadingStatement(statement), reading);
}

void TestDataLayer::translation()
{
    QFETCH(QString, jet);
    QFETCH(QString, sqlite);
    QFETCH(QStringList, params);
    // Only the SQLite dialect is checked against the expected text.
    const TTranslatedSql t = TranslateJet(jet, TSqlDialect::SQLite);
    QCOMPARE(t.text, sqlite);
    QCOMPARE(t.params, params);
}

void TestDataLayer::dayQueryReturnsWorksBeginningOnTheDay()
{
    // The works are added out of begin order. The query must return only anna's works that begin
    // on the day, ordered by begin.
    Fixture f(QStringLiteral("day"));
    const int anna = f.addMaster(QStringLiteral("Анна"));
    const int boris = f.addMaster(QStringLiteral("Борис"));
    // Ends on the day but began the day before, so it is left out.
    f.addWork(anna, at(4, 23), at(5, 10), QStringLiteral("from the day before"));
    const int late = f.addWork(anna, at(5, 15), at(5, 16), QStringLiteral("late"));
    const int midnight = f.addWork(anna, at(5, 0), at(5, 1), QStringLiteral("midnight"));
    const int last = f.addWork(anna, at(5, 23, 59), at(6, 1), QStringLiteral("last minute"));
    // Begins at the midnight after the day and is left out, while the 00:00 work of the day itself
    // is in.
    f.addWork(anna, at(6, 0), at(6, 1), QStringLiteral("next day"));
    f.addWork(boris, at(5, 10), at(5, 11), QStringLiteral("other master"));

    TDataSet& q = *f.dm->qrMstrDay;
    // The day is passed as its midnight.
    q.SetParam(QStringLiteral("pDt"), MakeDateTime(QDate(2021, 7, 5)));
    q.SetParam(QStringLiteral("pMstr"), anna);
    q.Open();
    QList<int> ids;
    for (q.First(); !q.Eof(); q.Next())
        ids << q.Value(QStringLiteral("DTID")).toInt();
    QCOMPARE(ids, (QList<int>{midnight, late, last}));
}

void TestDataLayer::overlapCount_data()
{
    QTest::addColumn<int>("fromHour");
    QTest::addColumn<int>("toHour");
    QTest::addColumn<int>("expected");
    // The stored work runs 10:00-12:00.
    QTest::newRow("same interval") << 10 << 12 << 1;
    QTest::newRow("begins inside") << 11 << 13 << 1;
    QTest::newRow("ends inside") << 9 << 11 << 1;
    QTest::newRow("covers it") << 9 << 13 << 1;
    QTest::newRow("inside it") << 10 << 11 << 1;
    // Intervals that only touch do not overlap: 12:00–13:00 against the stored 10:00–12:00 gives
    // 0.
    QTest::newRow("touches its end") << 12 << 13 << 0;
    QTest::newRow("touches its begin") << 9 << 10 << 0;
    QTest::newRow("far away") << 15 << 16 << 0;
}

void TestDataLayer::overlapCount()
{
    QFETCH(int, fromHour);
    QFETCH(int, toHour);
    QFETCH(int, expected);
    // Builds a fresh database for every row.
    Fixture f(QStringLiteral("overlap"));
    const int anna = f.addMaster(QStringLiteral("Анна"));
    const int boris = f.addMaster(QStringLiteral("Борис"));
    const int work = f.addWork(anna, at(5, 10), at(5, 12));
    // Key 0 excludes no work, so the stored work is counted whenever it overlaps.
    QCOMPARE(f.countOverlaps(anna, 0, at(5, fromHour), at(5, toHour)), expected);
    QCOMPARE(f.countOverlaps(anna, work, at(5, fromHour), at(5, toHour)), 0); // itself
    QCOMPARE(f.countOverlaps(boris, 0, at(5, fromHour), at(5, toHour)), 0);   // other master
}

void TestDataLayer::deleteWaitingNotificationsOfOneWork()
{
    // The notifications refer to works 7 and 8 by key only; no tbDT rows are added for them.
    Fixture f(QStringLiteral("delntf"));
    const QDateTime t = at(5, 9);
    const int waiting = f.addNtf(7, 0, t);
    const int sent = f.addNtf(7, 2, t);
    const int failed = f.addNtf(7, 16, t);
    const int otherWork = f.addNtf(8, 0, t);

    TDataSet& del = *f.dm->qrDelDTNtf;
    del.SetParam(QStringLiteral("pDTID"), 7);
    // Only the waiting notification (state 0) of work 7 is deleted, one row in all, as in the Jet
    // statement of the translation tests.
    QCOMPARE(del.ExecSQL(), 1);

    // The statement bypasses the dataset, so tbNtf is re-read before its rows are listed.
    f.dm->tbNtf->Refresh();
    QList<int> left;
    for (f.dm->tbNtf->First(); !f.dm->tbNtf->Eof(); f.dm->tbNtf->Next())
        left << f.dm->tbNtf->Value(QStringLiteral("NtfID")).toInt();
    // All four were added at the same time, so their order in the dataset is not relied on;
    // sorting the keys keeps the comparison stable.
    std::sort(left.begin(), left.end());
    QCOMPARE(left, (QList<int>{sent, failed, otherWork}));
    Q_UNUSED(waiting);
}

void TestDataLayer::insertReadsKeyBackAndEventsCanBeDetached()
{
    Fixture f(QStringLiteral("events"));
    TDataSet& dt = *f.dm->tbDT;
    int posted = 0;
    QVariant keySeenByEvent;
    // The handler counts its runs and records the key the row holds at that moment.
    dt.AfterPost = [&](TDataSet& ds) {
        ++posted;
        keySeenByEvent = ds.Value(QStringLiteral("DTID"));
    };

    dt.Append();
    // Before Post the key is null, and writing it is refused, since the database assigns it.
    QVERIFY(dt.IsNull(QStringLiteral("DTID"))); // no key before the row is stored
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, dt.SetValue(QStringLiteral("DTID"), 5));
    dt.SetValue(QStringLiteral("BeginDT"), at(5, 10));
    dt.Post();
    QCOMPARE(posted, 1);
    // The key generated by the insert is already in the row when AfterPost runs.
    QVERIFY(keySeenByEvent.toInt() > 0);
    const int first = keySeenByEvent.toInt();

    // Detach, post an edit, re-attach.
    const TDataSet::Event saved = std::exchange(dt.AfterPost, nullptr);
    // std::exchange took the handler out and left null, so this Post runs none; assigning saved
    // back afterwards reattaches it.
    dt.Edit();
    dt.SetValue(QStringLiteral("ClntNm"), QStringLiteral("Ольга"));
    dt.Post();
    dt.AfterPost = saved;
    QCOMPARE(posted, 1);

    // A work posted through the fixture fires the reattached handler, with a newer, larger key.
    f.addWork(0, at(6, 10), at(6, 11));
    QCOMPARE(posted, 2);
    QVERIFY(keySeenByEvent.toInt() > first);

    // The stored edit is what the database holds.
    QVERIFY(f.dm->LoadWork(first));
    // LoadWork reads the row again from the database, so the name comes from the stored row, not
    // from the dataset's edit buffer.
    QCOMPARE(dt.Value(QStringLiteral("ClntNm")).toString(), QStringLiteral("Ольга"));

    // Before-delete runs while the row is still current.
    QVariant deleting;
    // BeforeDelete sees the key of the row about to go; afterwards Locate no longer finds that
    // key.
    dt.BeforeDelete = [&](TDataSet& ds) { deleting = ds.Value(QStringLiteral("DTID")); };
    dt.Delete();
    QCOMPARE(deleting.toInt(), first);
    QVERIFY(!dt.Locate(QStringLiteral("DTID"), first));
}

void TestDataLayer::notificationsStaySortedAndUpdateThroughExplicitStatements()
{
    Fixture f(QStringLiteral("ntf"));
    TDataSet& ntf = *f.dm->tbNtf;
    // The calculated field is filled from Sts whenever a row is read or re-read.
    ntf.OnCalcFields = [](TDataSet& ds) {
        ds.SetValue(QStringLiteral("clcStsNm"),
                    QStringLiteral("state %1").arg(ds.Value(QStringLiteral("Sts")).toInt()));
    };
    // Added at 09:00, 11:00 and 10:00, while the dataset keeps them newest first.
    const int older = f.addNtf(1, 0, at(5, 9));
    const int newest = f.addNtf(1, 0, at(5, 11));
    const int middle = f.addNtf(1, 0, at(5, 10));
    // The 10:00 row lands between the other two, at record 2 counting from 1, and stays the
    // current row.
    QCOMPARE(ntf.RecNo(), 2); // the posted row moved to its place and stays current
    QList<int> order;
    // RowValue reads by row index without moving the cursor, so the loop leaves RecNo alone.
    for (int r = 0; r < ntf.RecordCount(); ++r)
        order << ntf.RowValue(r, ntf.FieldIndex(QStringLiteral("NtfID"))).toInt();
    QCOMPARE(order, (QList<int>{newest, middle, older}));

    // Another writer changes a row; re-reading that row shows the change and recalculates.
    {
        TParams p;
        p.Set(QStringLiteral("id"), older);
        // A second connection changes the row behind the dataset; one row is affected.
        QCOMPARE(f.connect()->ExecuteUpdate(
                     QStringLiteral("UPDATE tbNtf SET Sts = 2 WHERE NtfID = :id"), p),
                 1);
    }
    QVERIFY(ntf.Locate(QStringLiteral("NtfID"), older));
    // RefreshRow re-reads only the current row, which brings in the new state and runs the
    // calculation again.
    QVERIFY(ntf.RefreshRow());
    QCOMPARE(ntf.Value(QStringLiteral("Sts")).toInt(), 2);
    QCOMPARE(ntf.Value(QStringLiteral("clcStsNm")).toString(), QStringLiteral("state 2"));

    // The modify statement writes the row by its key.
    ntf.Edit();
    ntf.SetValue(QStringLiteral("Sts"), 3);
    ntf.SetValue(QStringLiteral("PDt"), at(5, 12));
    ntf.Post();
    // Closing and reopening re-reads the table, so the values located below are the stored ones.
    ntf.Close();
    ntf.Open();
    QVERIFY(ntf.Locate(QStringLiteral("NtfID"), older));
    QCOMPARE(ntf.Value(QStringLiteral("Sts")).toInt(), 3);
    QCOMPARE(ntf.Value(QStringLiteral("PDt")).toDateTime(), at(5, 12));
}

void TestDataLayer::dateTimesAreStoredReadableAndExact()
{
    Fixture f(QStringLiteral("datetime"));
    // 09:00 plus three hours and 12:00 reached directly are the same stored value.
    const QDateTime begin = at(5, 9).addSecs(3 * 3600);
    // Adding three hours to 09:00 must give the same stored value as 12:00 built directly.
    const int id = f.addWork(1, begin, at(5, 13));
    // The parameters are built by a lambda called in place.
    QSqlQuery q = f.dm->DB->Execute(
        QStringLiteral("SELECT CAST(BeginDT AS VARCHAR(30)) FROM tbDT WHERE DTID = :id"), [&] {
            TParams p;
            p.Set(QStringLiteral("id"), id);
            return p;
        }());
    QVERIFY(q.next());
    // The text form is year-month-day with seconds, on both dialects.
    QCOMPARE(q.value(0).toString(), QStringLiteral("2021-07-05 12:00:00"));
    // The exact stored value decides the borders: 12:00–13:00 overlaps the work, while 11:00–12:00
    // only touches it.
    QCOMPARE(f.countOverlaps(1, 0, at(5, 12), at(5, 13)), 1);
    QCOMPARE(f.countOverlaps(1, 0, at(5, 11), at(5, 12)), 0);

    // The wall-clock value reads back unchanged whatever the workstation's time zone.
    const QByteArray tz = qgetenv("TZ");
    // TZ is switched and tzset called so the C library reads the zone again. It is restored before
    // the comparison, so a failing compare leaves the process in its old zone.
    qputenv("TZ", "Asia/Vladivostok");
    tzset();
    QVERIFY(f.dm->LoadWork(id));
    const QDateTime read = f.dm->tbDT->Value(QStringLiteral("BeginDT")).toDateTime();
    qputenv("TZ", tz);
    tzset();
    // The value read in the other zone is the same wall-clock time, not shifted.
    QCOMPARE(read, at(5, 12));

    // The database refuses what is not a date-time.
    QVERIFY_THROWS_EXCEPTION(
        EDatabaseError, f.dm->DB->Execute(QStringLiteral("UPDATE tbDT SET BeginDT = '12 часов'")));
    if (!onServer()) // SQLite keeps text: any other form of a date is refused as well
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            f.dm->DB->Execute(QStringLiteral("UPDATE tbDT SET BeginDT = '5.7.2021 12:00'")));
}

void TestDataLayer::connectionErrors_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("words");
    // A missing file must be reported as such, and never created.
    QTest::newRow("missing file") << QByteArray() << QStringLiteral("файл не найден");
    QTest::newRow("not a database") << QByteArray("just some text, not a database at all\n")
                                    << QStringLiteral("not a database");
}

void TestDataLayer::connectionErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, words);
    const QString name =
        test::NewCaseDir(QStringLiteral("connect")) + QStringLiteral("/Vistemar.mdb");
    if (!content.isEmpty()) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file holds the line written 200 times over.
        file.write(content.repeated(200));
    }
    TConnection c;
    try {
        c.ConnectSQLite(name);
        QFAIL("connected");
    } catch (const EDatabaseError& e) {
        // The message must name both the problem and the file.
        QVERIFY2(e.message().contains(words), qPrintable(e.message()));
        QVERIFY(e.message().contains(name));
    }
    QVERIFY(!c.Connected());
    // No file appears where there was none, because the failed connect creates nothing.
    QCOMPARE(QFile::exists(name), !content.isEmpty()); // nothing was created
}

void TestDataLayer::missingColumnFailsOnOpen()
{
    // Without the schema the shared datasets cannot open, and each failure must name what is
    // missing.
    Fixture f(QStringLiteral("broken"), /*withSchema=*/false);
    TDM& dm = *f.dm;
    const auto openFails = [&dm](const QString& words) {
        try {
            dm.OpenSharedDataSets();
            QFAIL("opened");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().contains(words), qPrintable(e.message()));
        }
    };
    // At first the table itself is missing.
    openFails(QStringLiteral("нет таблицы \"tbCfg\""));
    dm.DB->Execute(QStringLiteral("CREATE TABLE tbCfg (CfgID INTEGER PRIMARY KEY, Cfg TEXT)"));
    // Then the table exists without the MsgRec column, and that column is named.
    openFails(QStringLiteral("MsgRec"));
    // A failed open leaves the dataset closed.
    QVERIFY(!dm.tbCfg->Active());
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm.tbMstr->Open()); // no such table
}

void TestDataLayer::emptyConfigurationTableOpens()
{
    Fixture f(QStringLiteral("nocfg"));
    // Removes every configuration row through the Jet form; Refresh then re-reads the empty table.
    f.dm->DB->Execute(QStringLiteral("DELETE * FROM tbCfg;"));
    f.dm->tbCfg->Refresh();
    QVERIFY(f.dm->tbCfg->Active());
    QVERIFY(f.dm->tbCfg->IsEmpty());
    // An empty table reads MsgRec as null rather than failing.
    QVERIFY(f.dm->tbCfg->IsNull(QStringLiteral("MsgRec")));
    // Editing an empty table starts its first row.
    f.dm->tbCfg->Edit();
    // Edit on an empty table switches to Insert, and the Post stores a row with a generated key.
    QCOMPARE(f.dm->tbCfg->State(), TDataSetState::Insert);
    f.dm->tbCfg->SetValue(QStringLiteral("Cfg"), QStringLiteral("[Ntf]\n"));
    f.dm->tbCfg->Post();
    QVERIFY(f.dm->tbCfg->Value(QStringLiteral("CfgID")).toInt() > 0);
}

void TestDataLayer::editConflictIsReported()
{
    Fixture f(QStringLiteral("conflict"));
    const int id = f.addWork(1, at(5, 10), at(5, 11));
    TParams p;
    p.Set(QStringLiteral("id"), id);
    // The row is deleted through the connection, not through the dataset, which still lists it.
    f.dm->DB->Execute(QStringLiteral("DELETE FROM tbDT WHERE DTID = :id"),
                      p); // another workstation
    TDataSet& dt = *f.dm->tbDT;
    // Locate still finds the row among the dataset's rows.
    QVERIFY(dt.Locate(QStringLiteral("DTID"), id));
    dt.Edit();
    dt.SetValue(QStringLiteral("ClntNm"), QStringLiteral("Вера"));
    // The update matches no row, so Post throws, and the dataset stays in Edit with the new name.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, dt.Post());
    QCOMPARE(dt.State(), TDataSetState::Edit); // the edit is not lost; the user may cancel
}

void TestDataLayer::templatesExpandAgainstTheCurrentWork()
{
    Fixture f(QStringLiteral("templates"));
    // The fourth argument of addWork is the client name.
    f.addWork(1, at(5, 9, 30), at(5, 11), QStringLiteral("Анна"));
    f.addWork(1, at(6, 14), at(6, 15), QStringLiteral("Борис"));
    TDataSet& dt = *f.dm->tbDT;
    const QString tmpl = QStringLiteral("[clntnm]: [wrkbgndate] [wrkbgntime] [nosuch]");
    // After the inserts the current row is the last work posted. The lower-case placeholders are
    // filled from its client and begin, and an unknown one is left as written.
    QCOMPARE(f.dm->ExpandTemplate(tmpl), QStringLiteral("Борис: 06.07.2021 14:00 [nosuch]"));
    dt.First();
    // Moving to the first row changes what the template reads.
    QCOMPARE(f.dm->ExpandTemplate(tmpl), QStringLiteral("Анна: 05.07.2021 09:30 [nosuch]"));
    dt.Close();
    // A closed dataset gives an error text instead of an exception.
    QCOMPARE(f.dm->ExpandTemplate(tmpl), QStringLiteral("ERROR: DataSet not active!"));
}

void TestDataLayer::transactionsNestAndHoldTheWriteLock()
{
    Fixture f(QStringLiteral("transactions"));
    const auto works = [&f] {
        QSqlQuery q = f.dm->DB->Execute(QStringLiteral("SELECT Count(*) FROM tbDT"));
        // Gives -1 when the count cannot be read.
        return q.next() ? q.value(0).toInt() : -1;
    };
    {
        // The inner transaction, left through an exception without a commit, undoes only its own
        // insert. The outer one stays open and commits the first insert.
        TTransaction outer(*f.dm->DB);
        f.addWork(1, at(5, 10), at(5, 11));
        try {
            TTransaction inner(*f.dm->DB);
            f.addWork(1, at(5, 12), at(5, 13));
            throw EDatabaseError(QStringLiteral("inner part fails"));
        } catch (const EDatabaseError&) {
        }
        QVERIFY(f.dm->DB->InTransaction());
        outer.Commit();
    }
    QVERIFY(!f.dm->DB->InTransaction());
    QCOMPARE(works(), 1); // the inner part alone was rolled back

    // While one connection holds a write transaction, another cannot start one.
    TTransaction holder(*f.dm->DB);
    const std::unique_ptr<TConnection> other = f.connect();
    // The second connection gets a short lock or busy timeout, so its attempt fails quickly
    // instead of waiting.
    other->Execute(onServer() ? QStringLiteral("SET lock_timeout = 100")
                              : QStringLiteral("PRAGMA busy_timeout = 50"));
    // Starting the transaction throws and leaves no transaction open on that connection.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TTransaction{*other});
    QVERIFY(!other->InTransaction());
    holder.Commit();
    // Once the holder commits, the other connection can start and commit at once.
    TTransaction{*other}.Commit();
    { // an uncommitted outer transaction rolls back
        // Destroyed without Commit, this transaction rolls its insert back, so the count stays 1.
        TTransaction t(*f.dm->DB);
        f.addWork(1, at(6, 10), at(6, 11));
    }
    QCOMPARE(works(), 1);
}

void TestDataLayer::conditionalUpdateClaimsARowOnce()
{
    Fixture f(QStringLiteral("claim"));
    // A waiting notification is claimed by moving it from state 0 to 1, only while it is still 0.
    const int id = f.addNtf(1, 0, at(5, 9));
    const QString claim = QStringLiteral("UPDATE tbNtf SET Sts = 1 WHERE NtfID = :id AND Sts = 0");
    TParams p;
    p.Set(QStringLiteral("id"), id);

    // One workstation claims the row inside its transaction; another tries meanwhile, waits
    // for the first to end and then finds the row taken.
    const std::unique_ptr<TConnection> first = f.connect();
    // The first claim runs inside an open transaction, so its change is not committed yet.
    TTransaction t(*first);
    QCOMPARE(first->ExecuteUpdate(claim, p), 1);
    int second = -1;
    QString error;
    // The second connection is made inside the thread and tries the same claim; it is expected to
    // wait, not to fail.
    std::thread other([&] {
        try {
            second = f.connect()->ExecuteUpdate(claim, p);
        } catch (const Exception& e) {
            error = e.message();
        }
    });
    // Gives the thread 300 ms to reach its claim before the first transaction commits.
    QTest::qWait(300);
    t.Commit();
    other.join();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // After the commit the second claim finds the state no longer 0 and changes 0 rows, and a
    // repeated first claim does the same.
    QCOMPARE(second, 0);
    QCOMPARE(first->ExecuteUpdate(claim, p), 0);
}

// The write-ahead log is folded into the file in the background: a copy of the file alone
// (what a plain file copy or a restore without the log would see) soon has every committed
// row, while the connection stays open.
void TestDataLayer::committedRowsReachTheFileWhileOpen()
{
    if (onServer())
        QSKIP("a file database only");
    Fixture f(QStringLiteral("walfold"));
    const std::unique_ptr<TConnection> c = f.connect();
    // Runs 200 inserts through a second connection, each committed on its own.
    for (int i = 0; i < 200; ++i)
        c->Execute(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES ('M%1')").arg(i));
    // The log file is not empty, so the rows were first written there.
    QVERIFY(QFileInfo(f.files.DBFileName + QStringLiteral("-wal")).size() > 0);
    const QString copy = f.files.DBFileName + QStringLiteral(".copy");
    const auto mastersInFileAlone = [&] {
        // Any older copy is removed first, since QFile::copy does not overwrite an existing file.
        QFile::remove(copy);
        if (!QFile::copy(f.files.DBFileName, copy))
            return -1;
        int count = -1;
        {
            // The copy is opened with Qt's SQLite driver under a connection named by its path.
            // This happens in an inner scope, so the database and query objects are gone before
            // removeDatabase.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), copy);
            db.setDatabaseName(copy);
            QSqlQuery q(db);
            if (db.open() && q.exec(QStringLiteral("SELECT count(*) FROM tbMstr")) && q.next())
                count = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(copy);
        return count;
    };
    // Retried for up to 5000 ms, until the copy alone holds all 200 masters.
    QTRY_COMPARE_WITH_TIMEOUT(mastersInFileAlone(), 200, 5000);
}

void TestDataLayer::mastersSortInRussianDictionaryOrder()
{
    // The order a Russian reader expects, on SQLite (the program's collation) as on the
    // server (its ru-RU ICU collation): letters before letter case, Ё with Е and right after
    // it, case deciding only between otherwise equal names. In code-point order Ё would come
    // first and the lower-case names last.
    const QStringList expected{
        QStringLiteral("Абрамова"), QStringLiteral("Борисова"), QStringLiteral("евдокимова"),
        QStringLiteral("Елисеева"), QStringLiteral("Елкина"),   QStringLiteral("Ёлкина"),
        QStringLiteral("Ершова"),   QStringLiteral("жукова"),   QStringLiteral("Жукова"),
        QStringLiteral("яковлева"),
    };
    Fixture f(QStringLiteral("collation"));
    // Added in a shuffled order, so the order read back comes from the sort and not from
    // insertion.
    for (const int i : {9, 5, 2, 7, 0, 8, 3, 6, 1, 4})
        f.addMaster(expected.at(i));
    TDataSet& m = *f.dm->tbMstr;
    // Refresh re-reads the table in its own sort order.
    m.Refresh();
    QStringList names;
    for (m.First(); !m.Eof(); m.Next())
        names << m.Value(QStringLiteral("MstrNm")).toString();
    QCOMPARE(names, expected);
}

void TestDataLayer::serverConnectionErrors_data()
{
    QTest::addColumn<QString>("password"); // empty: the right one
    QTest::addColumn<int>("port");         // 0: the server's
    QTest::addColumn<QString>("database"); // empty: an existing one
    QTest::addColumn<QString>("words");
    QTest::newRow("wrong password") << QStringLiteral("wrong-Secret-42") << 0 << QString()
                                    << QStringLiteral("неверное имя пользователя или пароль");
    // Port 1, where the row expects no server to answer.
    QTest::newRow("unreachable server")
        << QString() << 1 << QString() << QStringLiteral("сервер недоступен");
    QTest::newRow("missing database") << QString() << 0 << QStringLiteral("vt_no_such_base")
                                      << QStringLiteral("база данных не найдена");
}

void TestDataLayer::serverConnectionErrors()
{
    if (!onServer())
        QSKIP("needs the PostgreSQL test server");
    QFETCH(QString, password);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(QString, words);
    // A fresh database's parameters, with one field replaced per row.
    TServerParams server = test::NewPgDatabase();
    if (!password.isEmpty())
        server.password = password;
    if (port)
        server.port = port;
    if (!database.isEmpty())
        server.name = database;
    TConnection c;
    try {
        c.ConnectPostgreSQL(server);
        QFAIL("connected");
    } catch (const EDatabaseError& e) {
        // Every failure starts with the same sentence, names the cause and the server as Describe
        // gives it, and never shows the password.
        QVERIFY2(e.message().startsWith(QStringLiteral("Не удалось подключиться к серверу")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(words), qPrintable(e.message()));
        QVERIFY(e.message().contains(server.Describe()));
        QVERIFY(!e.message().contains(server.password));
    }
    QVERIFY(!c.Connected());
}

void TestDataLayer::serverRestartReconnectsOnce()
{
    if (!onServer())
        QSKIP("needs the PostgreSQL test server");
    Fixture f(QStringLiteral("restart"));
    TConnection& db = *f.dm->DB;
    const int anna = f.addMaster(QStringLiteral("Анна"));
    const auto works = [&db] {
        QSqlQuery q = db.Execute(QStringLiteral("SELECT Count(*) FROM tbDT"));
        return q.next() ? q.value(0).toInt() : -1;
    };

    // The first action after a restart connects again and goes on.
    QVERIFY(test::RestartPg());
    f.dm->tbMstr->Refresh();
    // Reconnects counts the silent reconnections: one after the restart, and the master read
    // before it is still found.
    QCOMPARE(db.Reconnects(), 1);
    QVERIFY(f.dm->tbMstr->Locate(QStringLiteral("MstrID"), anna));
    f.addWork(anna, at(5, 9), at(5, 10));

    // Inside a transaction the loss is an error, never a silent retry of half an action:
    // nothing of the transaction is stored, and the next action works again.
    {
        TTransaction t(db);
        f.addWork(anna, at(5, 10), at(5, 11));
        // A restart inside the transaction makes the next insert fail instead of being retried.
        // Cancel drops the pending row, and the end of the transaction rolls back, so only the
        // work from before it remains.
        QVERIFY(test::RestartPg());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.addWork(anna, at(5, 12), at(5, 13)));
        f.dm->tbDT->Cancel();
    }
    QVERIFY(!db.InTransaction());
    QCOMPARE(works(), 1);
    QCOMPARE(db.Reconnects(), 2);
}

void TestDataLayer::commitAfterASwallowedErrorIsNotSilent()
{
    Fixture f(QStringLiteral("spoiled"));
    TConnection& db = *f.dm->DB;
    {
        TTransaction t(db);
        f.addWork(1, at(5, 10), at(5, 11));
        try {
            // The failing statement is swallowed on purpose.
            db.Execute(QStringLiteral("INSERT INTO tbNoSuchTable (a) VALUES (1)"));
        } catch (const EDatabaseError&) {
        }
        // SQLite undoes the failed statement alone; the server spoils the whole transaction,
        // and its commit must say so rather than roll back in silence.
        if (onServer())
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, t.Commit());
        else
            t.Commit();
    }
    QVERIFY(!db.InTransaction());
    QSqlQuery q = db.Execute(QStringLiteral("SELECT Count(*) FROM tbDT"));
    QVERIFY(q.next());
    // On the server nothing of the transaction is kept; on SQLite the first insert is.
    QCOMPARE(q.value(0).toInt(), onServer() ? 0 : 1);
}

void TestDataLayer::changesReachOtherWorkstations()
{
    Fixture f(QStringLiteral("notify"));
    const std::unique_ptr<TConnection> other = f.connect();
    // The second connection listens for changes. One spy watches its signal, the other the data
    // module's.
    other->WatchChanges(true);
    QSignalSpy seen(other.get(), &TConnection::changedElsewhere);
    QSignalSpy own(f.dm.get(), &TDM::DataChangedElsewhere);

    { // a rolled-back change tells nobody
        TTransaction t(*f.dm->DB);
        f.addWork(1, at(5, 10), at(5, 11));
    }
    // Refresh re-reads the works after the rollback.
    f.dm->tbDT->Refresh();
    // Waiting 1200 ms with no signal shows that a rollback announces nothing.
    QTest::qWait(1200);
    QCOMPARE(seen.count(), 0);

    f.addWork(1, at(5, 12), at(5, 13));
    // A committed insert reaches the other connection within 3 s; on the server its payload is the
    // table name.
    QVERIFY(seen.wait(3000));
    if (onServer())
        QCOMPARE(seen.first().first().toString(), QStringLiteral("tbDT"));

    // The other workstation's change reaches the data module; its own changes do not.
    // (Saving the work also wrote its notifications, announced a moment later: let them
    // arrive first.)
    QTest::qWait(700);
    seen.clear();
    TParams p;
    p.Set(QStringLiteral("c"), QStringLiteral("Вера"));
    // The other connection changes the works and announces it itself. The data module must receive
    // it, while the announcing connection must not hear its own message.
    other->ExecuteUpdate(QStringLiteral("UPDATE tbDT SET ClntNm = :c"), p);
    other->NotifyChange(QStringLiteral("tbDT"));
    QVERIFY(own.wait(3000));
    QTest::qWait(700);
    QCOMPARE(seen.count(), 0);
}

void TestDataLayer::masterRules_data()
{
    QTest::addColumn<QDateTime>("workBegin"); // invalid: no work
    QTest::addColumn<bool>("deletable");
    // The pinned now used by masterRules.
    const QDateTime now = at(10, 15); // 10 July, 15:00
    QTest::newRow("no works") << QDateTime() << true;
    QTest::newRow("only a past work") << now.addDays(-1) << true;
    // A work earlier today, before now, still counts as from today on, so the delete is refused.
    QTest::newRow("a work earlier today") << at(10, 9) << false;
    QTest::newRow("a work tomorrow") << now.addDays(1) << false;
}

// A master with works from today on cannot be deleted, one with only past works can; the
// works stay. A master's name cannot be empty.
void TestDataLayer::masterRules()
{
    QFETCH(QDateTime, workBegin);
    QFETCH(bool, deletable);
    // The clock is pinned before the fixture, so the delete rule compares with this now.
    Clock::SetFixedNow(at(10, 15));
    Fixture f(QStringLiteral("masterRules"));
    TDataSet& m = *f.dm->tbMstr;
    const int master = f.addMaster(QStringLiteral("Иванова Анна"));
    // An invalid begin means that no work is added.
    if (workBegin.isValid())
        f.addWork(master, workBegin, workBegin.addSecs(3600));
    QVERIFY(m.Locate(QStringLiteral("MstrID"), master));

    if (deletable) {
        m.Delete();
        QVERIFY(!m.Locate(QStringLiteral("MstrID"), master));
    } else {
        try {
            // The refusal comes as an EDatabaseError naming the rule; the master stays current and
            // no transaction is left open.
            m.Delete();
            QFAIL("the delete was not refused");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("сегодня или позже")),
                     qPrintable(e.message()));
        }
        QCOMPARE(m.Value(QStringLiteral("MstrID")).toInt(), master);
        QVERIFY(!f.dm->DB->InTransaction());
    }
    // The works stay whether or not the master is deleted, so their count depends only on whether
    // one was added.
    QSqlQuery q = f.dm->DB->Execute(QStringLiteral("SELECT Count(*) FROM tbMstr;"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), deletable ? 0 : 1);
    q = f.dm->DB->Execute(QStringLiteral("SELECT Count(*) FROM tbDT;"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), workBegin.isValid() ? 1 : 0);

    // Blank names are refused and the edit stays for the user to mend.
    m.Append();
    // Two spaces count as a blank name, so Post throws and the row stays in Insert for correction.
    // A real name then posts with a larger key.
    m.SetValue(QStringLiteral("MstrNm"), QStringLiteral("  "));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, m.Post());
    QCOMPARE(m.State(), TDataSetState::Insert);
    m.SetValue(QStringLiteral("MstrNm"), QStringLiteral("Петров Сергей"));
    m.Post();
    QVERIFY(m.Value(QStringLiteral("MstrID")).toInt() > master);
    Clock::ClearFixedNow();
}

VISTEMAR_TEST_MAIN(TestDataLayer, QCoreApplication)
#include "tst_datalayer.moc"
