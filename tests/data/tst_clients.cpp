// The clients found among the stored works: suggestions by part of a phone or name, a
// client's history, the search over all days, and the keys following every save, delete and
// rebuild. On a real SQLite file, or with VISTEMAR_TEST_PG on the PostgreSQL test server.

#include "LayerFixture.h"
#include "TestStrings.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "data/Clients.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

using test::Strings;

namespace {

// Every work of the fixture begins at the given hour, 10:00 unless told otherwise, and store()
// adds one hour. So works of one master on different days never overlap, and every time shown in
// the expectations is 10:00.
QDateTime on(int year, int month, int day, int hour = 10)
{
    return MakeDateTime(QDate(year, month, day), QTime(hour, 0));
}

// A few clients with several visits, phones typed in different ways; "now" is 20.03.2026.
struct TClientsFixture
{
    // Declared first, so the database and the data module exist before the constructor body stores
    // the works through them.
    test::Fixture f;
    // Master keys, zero until the constructor body adds the masters.
    int anna = 0;
    int boris = 0;
    // The keys of one client's five works, appended as stored. Their begins ascend, so first() is
    // the oldest visit, at(3) the fourth and last() the newest.
    QList<int> orlova; // by begin

    explicit TClientsFixture(const QString& name)
        : f(name)
    {
        // The clock is pinned before any work is stored and released only in the destructor, so
        // every save and query of one fixture sees the same now. The second client's two works
        // fall one before it and one after it.
        Clock::SetFixedNow(on(2026, 3, 20, 12));
        anna = f.addMaster(QStringLiteral("Анна"));
        boris = f.addMaster(QStringLiteral("Борис"));
        const QString orl = QStringLiteral("Орлова Екатерина");
        // The same client is stored five times, with five spellings of one phone and once with a
        // lower-case name. The suggestions expect all five to count as one client, shown with the
        // phone of the newest visit.
        orlova << store(anna, on(2025, 11, 5), orl, QStringLiteral("89001112233"),
                        QStringLiteral("Стрижка"));
        orlova << store(boris, on(2026, 1, 10), QStringLiteral("орлова екатерина"),
                        QStringLiteral("+7 900 111 22 33"), QStringLiteral("Окрашивание"));
        orlova << store(anna, on(2026, 2, 14), orl, QStringLiteral("+7 (900) 111-22-33"),
                        QStringLiteral("Маникюр"));
        orlova << store(anna, on(2026, 3, 1), orl, QStringLiteral("8 (900) 111-22-33"),
                        QStringLiteral("Стрижка"));
        orlova << store(boris, on(2026, 3, 17), orl, QStringLiteral("+7 900 111-22-33"),
                        QStringLiteral("Укладка"));
        store(anna, on(2026, 3, 18), QStringLiteral("Белова Ирина"),
              QStringLiteral("+7 900 222-33-44"), QStringLiteral("Маникюр"));
        store(anna, on(2026, 3, 25), QStringLiteral("Белова Ирина"),
              QStringLiteral("+7 900 222-33-44"), QStringLiteral("Педикюр"));
        store(boris, on(2026, 3, 10), QStringLiteral("Орлов Пётр"),
              QStringLiteral("8 912 111 00 00"), QStringLiteral("Мужская стрижка"));
        store(boris, on(2026, 2, 1), QStringLiteral("Соколов Дмитрий"),
              QStringLiteral("+375 29 111-22-33"), QStringLiteral("Борода"));
        // With an empty phone, store() skips ClntTel, so this work has a name and a text but no
        // phone. The suggestions must not offer it, while the search by name still finds it.
        store(anna, on(2026, 3, 5), QStringLiteral("Без телефона"), QString(),
              QStringLiteral("Маникюр"));
    }
    // Releases the pinned clock, so it must run before another fixture pins it again; shared()
    // keeps that order.
    ~TClientsFixture() { Clock::ClearFixedNow(); }

    // Through the editor's save, as the clerk stores a work.
    int store(int master, const QDateTime& begin, const QString& name, const QString& tel,
              const QString& text)
    {
        // Goes through the data module's own work dataset and its checked save, so the client keys
        // are written as a clerk's save writes them, not by a direct insert.
        TDataSet& dt = *f.dm->tbDT;
        dt.Append();
        dt.SetValue(QStringLiteral("Mstr"), master);
        dt.SetValue(QStringLiteral("BeginDT"), begin);
        dt.SetValue(QStringLiteral("EndDT"), begin.addSecs(3600));
        dt.SetValue(QStringLiteral("ClntNm"), name);
        if (!tel.isEmpty())
            dt.SetValue(QStringLiteral("ClntTel"), tel);
        dt.SetValue(QStringLiteral("Txt"), text);
        // A refusal aborts the run, because every expectation below counts these works.
        if (!f.dm->SaveWorkChecked(QDateTime()))
            qFatal("the fixture's work was refused");
        // After a successful save the dataset stays on the saved row, so the key is read from the
        // current record.
        return dt.Value(QStringLiteral("DTID")).toInt();
    }

    // Keeps only the display text of each suggestion, the form in which every expectation is
    // written.
    QStringList suggest(const QString& typed, TClientField field)
    {
        QStringList texts;
        for (const TClientSuggestion& s : Clients::Suggest(*f.dm->DB, typed, field))
            texts << s.Text();
        return texts;
    }
};

// Builds the expected suggestion line of the five-visit client from its phone, count and last
// date. Only the counts 5 and 4 are used here: 5 gives the ending "ов" and 4 gives "а".
QString orlovaText(int visits, const QString& tel, const QString& last)
{
    return QStringLiteral("Орлова Екатерина — %1 (%2 визит%3, последний %4)")
        .arg(tel)
        .arg(visits)
        .arg(visits == 5 ? QStringLiteral("ов") : QStringLiteral("а"))
        .arg(last);
}

// All five visits, with the phone as typed on the newest visit and that visit's date, as the
// suggestions are expected to show the latest form of an equal number.
const QString kOrlova =
    orlovaText(5, QStringLiteral("+7 900 111-22-33"), QStringLiteral("17.03.2026"));
const QString kOrlov =
    QStringLiteral("Орлов Пётр — 8 912 111 00 00 (1 визит, последний 10.03.2026)");
const QString kSokolov =
    QStringLiteral("Соколов Дмитрий — +375 29 111-22-33 (1 визит, последний 01.02.2026)");
// Its last visit lies after the pinned now, so the "last visit" shown counts future works as well.
const QString kBelova =
    QStringLiteral("Белова Ирина — +7 900 222-33-44 (2 визита, последний 25.03.2026)");

// A work as the history and the search show it, for comparisons.
QStringList shown(const QList<TClientWork>& works)
{
    // Shows only date, time, master, client and text, leaving out phone and key, so two works
    // compare equal when they show the same.
    QStringList rows;
    for (const TClientWork& w : works)
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(w.BeginDT.toString(QStringLiteral("dd.MM.yyyy hh:mm")), w.MstrNm, w.ClntNm,
                         w.Txt);
    return rows;
}

} // namespace

class TestClients : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Destroying the shared fixture here releases its pinned clock at the end of the run.
    void cleanupTestCase() { m_shared.reset(); }
    void suggestions_data();
    void suggestions();
    void historyByPhone();
    void keysFollowEditsDeletesAndRebuild();
    void search_data();
    void search();

private:
    // The suggestions and the search only read: the rows of one test function share a
    // database (the test server's database is emptied for each new fixture).
    TClientsFixture& shared()
    {
        // The fixture is kept per test function. All rows of one data-driven function reuse it,
        // and the first row of another function builds a new one named after that function.
        const QString function = QString::fromUtf8(QTest::currentTestFunction());
        if (!m_shared || m_sharedFor != function) {
            // The old fixture is reset before the next is built, so its destructor releases the
            // clock before the new constructor pins it. Assigning directly would build first and
            // release afterwards, leaving the new fixture's clock unpinned.
            m_shared.reset();
            m_shared = std::make_unique<TClientsFixture>(function);
            m_sharedFor = function;
        }
        return *m_shared;
    }

    std::unique_ptr<TClientsFixture> m_shared;
    QString m_sharedFor;
};

void TestClients::suggestions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byName");
    QTest::addColumn<QStringList>("texts"); // most recent first

    // Three digits found inside the phones of three clients, listed by their latest visit, newest
    // first.
    QTest::newRow("three digits in three clients' phones")
        << "111" << false << QStringList{kOrlova, kOrlov, kSokolov};
    // Taken literally, the digits 8900111 appear in no stored phone. Read with 8 as 7, they match
    // the five phones of one client, while the 8 912 111 phone does not match.
    QTest::newRow("trunk prefix 8 finds +7") << "8 900 111" << false << QStringList{kOrlova};
    QTest::newRow("the whole number as 8...") << "8 900 111-22-33" << false << QStringList{kOrlova};
    QTest::newRow("mobile without code") << "900 111 22 33" << false << QStringList{kOrlova};
    // The digits 2233 lie inside 2223344, 1112233 and 291112233. The client with a future visit
    // comes first, because the order follows the last visit.
    QTest::newRow("the last digits") << "22-33" << false << QStringList{kBelova, kOrlova, kSokolov};
    // "90" occurs in several phones, so the empty answer comes from the minimum length, not from a
    // missing match.
    QTest::newRow("two digits are too few") << "90" << false << QStringList();
    QTest::newRow("no such digits") << "555" << false << QStringList();
    // Upper-case input matches both names that contain it; the five-visit client comes first by
    // last visit.
    QTest::newRow("part of a name, any case") << "ОРЛ" << true << QStringList{kOrlova, kOrlov};
    QTest::newRow("first name") << "екатерина" << true << QStringList{kOrlova};
    // The stored name is written with ё, and the input is written with е.
    QTest::newRow("ё typed as е") << "петр" << true << QStringList{kOrlov};
    QTest::newRow("two letters are too few") << "ор" << true << QStringList();
    // The word matches the phone-less client's name, yet no suggestion is made for a client
    // without a phone.
    QTest::newRow("a client without a phone is not offered") << "телефона" << true << QStringList();
}

void TestClients::suggestions()
{
    QFETCH(QString, typed);
    QFETCH(bool, byName);
    QFETCH(QStringList, texts);
    // The rows share one fixture through shared(), since suggesting only reads.
    QCOMPARE(shared().suggest(typed, byName ? TClientField::Name : TClientField::Phone), texts);
}

void TestClients::historyByPhone()
{
    // Only one fixture lives at a time, since each pins the clock and, on the server, empties the
    // database. shared() builds its own fixture again for the next function, whose name differs.
    m_shared.reset();
    TClientsFixture fx(QStringLiteral("history"));
    // From the work of 01.03, its phone typed with 8: the other four, newest first.
    TClientHistory h =
        Clients::History(*fx.f.dm->DB, QStringLiteral("8 (900) 111-22-33"), fx.orlova.at(3));
    // Asked from the fourth visit with its phone typed with 8: that work is left out of Works
    // while Visits still counts all five. The lower-case name is included, because the phone
    // decides.
    QCOMPARE(h.Visits, 5);
    QCOMPARE(shown(h.Works), (Strings({
                                 "17.03.2026 10:00 Борис Орлова Екатерина Укладка",
                                 "14.02.2026 10:00 Анна Орлова Екатерина Маникюр",
                                 "10.01.2026 10:00 Борис орлова екатерина Окрашивание",
                                 "05.11.2025 10:00 Анна Орлова Екатерина Стрижка",
                             })));
    // A new work (no key yet): past and future visits.
    h = Clients::History(*fx.f.dm->DB, QStringLiteral("9002223344"), QVariant());
    // With no key, no work is left out. The ten plain digits match the stored +7 number, and the
    // future visit is listed first.
    QCOMPARE(h.Visits, 2);
    QCOMPARE(shown(h.Works), (Strings({"25.03.2026 10:00 Анна Белова Ирина Педикюр",
                                       "18.03.2026 10:00 Анна Белова Ирина Маникюр"})));
    // No phone, no history; a part of a number is not the number.
    QCOMPARE(Clients::History(*fx.f.dm->DB, QString(), QVariant()).Visits, 0);
    // Seven digits are only part of the stored ten-digit number. The history wants the whole
    // number, unlike the suggestions, which match inside it.
    QCOMPARE(Clients::History(*fx.f.dm->DB, QStringLiteral("111-22-33"), QVariant()).Visits, 0);
}

void TestClients::keysFollowEditsDeletesAndRebuild()
{
    m_shared.reset();
    TClientsFixture fx(QStringLiteral("follow"));
    TDataSet& dt = *fx.f.dm->tbDT;
    TConnection& db = *fx.f.dm->DB;

    // The latest visit moves to another phone: four visits left, the last one before it.
    QVERIFY(dt.Locate(QStringLiteral("DTID"), fx.orlova.last()));
    dt.Edit();
    dt.SetValue(QStringLiteral("ClntTel"), QStringLiteral("+7 900 999-99-99"));
    dt.SetValue(QStringLiteral("Txt"), QStringLiteral("Шугаринг"));
    // An edit passes the work's current begin to the checked save, where a new work passes an
    // invalid date-time.
    QVERIFY(fx.f.dm->SaveWorkChecked(dt.Value(QStringLiteral("BeginDT")).toDateTime()));
    const QStringList sugaring = {
        QStringLiteral("17.03.2026 10:00 Борис Орлова Екатерина Шугаринг")};
    // The new text finds the work and the old text no longer does, so the search keys followed the
    // edit.
    QCOMPARE(shown(Clients::Search(db, QStringLiteral("шугар"))), sugaring);
    QCOMPARE(shown(Clients::Search(db, QStringLiteral("Укладка"))), QStringList());
    // The old phone's four remaining visits now end with the fourth visit, so its phone form and
    // date are the ones shown.
    QCOMPARE(fx.suggest(QStringLiteral("900 111"), TClientField::Phone),
             QStringList{
                 orlovaText(4, QStringLiteral("8 (900) 111-22-33"), QStringLiteral("01.03.2026"))});
    QCOMPARE(Clients::History(db, QStringLiteral("+79009999999"), QVariant()).Visits, 1);

    // A deleted work takes its visit along; a client without works is no longer offered.
    QVERIFY(dt.Locate(QStringLiteral("DTID"), fx.orlova.first()));
    dt.Delete();
    // Three of the original five are left: one visit moved to another phone and one was deleted.
    QCOMPARE(Clients::History(db, QStringLiteral("89001112233"), QVariant()).Visits, 3);
    QVERIFY(dt.Locate(QStringLiteral("DTID"), fx.orlova.last()));
    dt.Delete();
    // With the moved visit deleted, its phone has no works left, so nothing is offered for 999 and
    // its text is no longer found.
    QCOMPARE(fx.suggest(QStringLiteral("999"), TClientField::Phone), QStringList());
    QCOMPARE(shown(Clients::Search(db, QStringLiteral("шугар"))), QStringList());

    // A refused save stores no key: Анна is busy at 18.03 10:00.
    const int before = Clients::History(db, QStringLiteral("+7 900 222-33-44"), {}).Visits;
    // The overlap is with the second client's 10:00–11:00 visit. The phone typed differs only in
    // form, so a stored key would show in that client's history.
    dt.Append();
    dt.SetValue(QStringLiteral("Mstr"), fx.anna);
    dt.SetValue(QStringLiteral("BeginDT"), on(2026, 3, 18));
    dt.SetValue(QStringLiteral("EndDT"), on(2026, 3, 18, 11));
    dt.SetValue(QStringLiteral("ClntTel"), QStringLiteral("89002223344"));
    QVERIFY(!fx.f.dm->SaveWorkChecked(QDateTime()));
    // A refusal keeps the appended row in the dataset; Cancel drops it before the count is
    // checked.
    dt.Cancel();
    QCOMPARE(Clients::History(db, QStringLiteral("+7 900 222-33-44"), {}).Visits, before);

    // Rebuilt from tbDT alone, the tables answer as the kept ones did.
    const QStringList kept = fx.suggest(QStringLiteral("900"), TClientField::Phone) +
                             fx.suggest(QStringLiteral("орл"), TClientField::Name) +
                             shown(Clients::Search(db, QStringLiteral("стрижка")));
    // Six answers before the wipe: two phone suggestions for 900, two name suggestions for орл,
    // and two haircut works left after the deletes.
    QCOMPARE(kept.size(), 6);
    // Empties the client keys with the Jet DELETE * form, which the connection translates as the
    // translation tests show.
    db.Execute(QStringLiteral("DELETE * FROM tbClnt;"));
    // On SQLite the works' text index is cleared as well through its 'delete-all' command, so
    // search results after the rebuild can come only from Rebuild.
    if (db.Dialect() == TSqlDialect::SQLite)
        db.Execute(QStringLiteral("INSERT INTO tbDTTx (tbDTTx) VALUES ('delete-all');"));
    // Nothing is suggested any more, which shows that suggestions read the emptied keys and not
    // tbDT itself.
    QCOMPARE(fx.suggest(QStringLiteral("900"), TClientField::Phone), QStringList());
    Clients::Rebuild(db);
    // Expects the same answers, in the same order, as before the wipe.
    QCOMPARE(fx.suggest(QStringLiteral("900"), TClientField::Phone) +
                 fx.suggest(QStringLiteral("орл"), TClientField::Name) +
                 shown(Clients::Search(db, QStringLiteral("стрижка"))),
             kept);
}

void TestClients::search_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found"); // newest first
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("window");
    // The library's own limit and window, used by the rows that do not test them.
    const int all = Clients::MaxWorks;
    const int wide = Clients::SearchWindow;

    // Matches inside names in any case, the lower-case spelling included, across both clients;
    // newest first.
    QTest::newRow("part of a name, any case: both Орловы")
        << "орлов"
        << Strings({"17.03.2026 10:00 Борис Орлова Екатерина Укладка",
                    "10.03.2026 10:00 Борис Орлов Пётр Мужская стрижка",
                    "01.03.2026 10:00 Анна Орлова Екатерина Стрижка",
                    "14.02.2026 10:00 Анна Орлова Екатерина Маникюр",
                    "10.01.2026 10:00 Борис орлова екатерина Окрашивание",
                    "05.11.2025 10:00 Анна Орлова Екатерина Стрижка"})
        << all << wide;
    // Phone digits with the 8 prefix, read as in the suggestions, find the second client's past
    // and future visits.
    QTest::newRow("phone digits with the trunk prefix")
        << "8 900 222"
        << Strings({"25.03.2026 10:00 Анна Белова Ирина Педикюр",
                    "18.03.2026 10:00 Анна Белова Ирина Маникюр"})
        << all << wide;
    // Text search also returns the work without a phone, which the suggestions leave out.
    QTest::newRow("the work's text") << "Маникюр"
                                     << Strings({"18.03.2026 10:00 Анна Белова Ирина Маникюр",
                                                 "05.03.2026 10:00 Анна Без телефона Маникюр",
                                                 "14.02.2026 10:00 Анна Орлова Екатерина Маникюр"})
                                     << all << wide;
    QTest::newRow("a name without a phone") << "Без тел"
                                            << Strings({"05.03.2026 10:00 Анна Без телефона "
                                                        "Маникюр"})
                                            << all << wide;
    // Input of spaces only finds nothing rather than everything.
    QTest::newRow("nothing typed") << "  " << QStringList() << all << wide;
    QTest::newRow("nothing found") << "Шугаринг" << QStringList() << all << wide;
    // Texts in any case; the latest works asked first (the window) give the same works as
    // all of them do: the two newest of a text found in the 7 latest works, or not (4).
    const QStringList haircuts = Strings({"10.03.2026 10:00 Борис Орлов Пётр Мужская стрижка",
                                          "01.03.2026 10:00 Анна Орлова Екатерина Стрижка",
                                          "05.11.2025 10:00 Анна Орлова Екатерина Стрижка"});
    QTest::newRow("a text in any case") << "СТРИЖКА" << haircuts << all << wide;
    // By begin, the seven latest works reach back to the fourth visit of the five-visit client and
    // hold both newer haircuts, so the window alone gives the limit of 2.
    QTest::newRow("the newest two, within the latest works")
        << "стрижка" << haircuts.mid(0, 2) << 2 << 7;
    // The four latest works hold only one haircut. To give two, the search must look past the
    // window, and it still returns the same pair.
    QTest::newRow("the newest two, beyond the latest works")
        << "стрижка" << haircuts.mid(0, 2) << 2 << 4;
    // Two characters are enough for the search, though not for the suggestions.
    QTest::newRow("two characters")
        << "Ук" << Strings({"17.03.2026 10:00 Борис Орлова Екатерина Укладка"}) << all << wide;
    // A typed double quote gives an empty result, not a database error.
    QTest::newRow("a quote typed") << "Стри\"" << QStringList() << all << wide;
}

void TestClients::search()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    QFETCH(int, limit);
    QFETCH(int, window);
    // Each row reads from the shared fixture of this function.
    QCOMPARE(shown(Clients::Search(*shared().f.dm->DB, typed, limit, window)), found);
}

VISTEMAR_TEST_MAIN(TestClients, QCoreApplication)
#include "tst_clients.moc"
