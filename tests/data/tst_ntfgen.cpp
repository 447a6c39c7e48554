// Notification generation when a work is stored or deleted, on a real SQLite file with the
// clock standing at a set moment.

#include "DbFixture.h"
#include "TestEnv.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "data/Schema.h"
#include "data/frm_DM.h"
#include "mail/MailAddress.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTest>

using namespace vistemar;
using namespace Qt::StringLiterals;

namespace {

// The clock stands here for every case.
const QDateTime kNow = MakeDateTime(QDate(2021, 7, 5), QTime(10, 0));

struct TNtfRow
{
    int id = 0;
    int work = 0;
    int sts = 0;
    QDateTime added;
    QDateTime due;
    QString recv, sbj, msg;
};

// A fresh database and a data module connected to it.
struct Fixture
{
    TAppFiles files;
    std::unique_ptr<TDM> dm;

    explicit Fixture(const QString& name, bool withTemplates = true)
    {
        Clock::SetFixedNow(kNow);
        files.DBFileName = test::NewDatabase(name);
        dm = test::OpenDataModule(files);
        // The configuration row that a new database holds, with templates of the tests' own
        // or with none at all.
        TDataSet& cfg = *dm->tbCfg;
        cfg.First();
        cfg.Edit();
        const auto set = [&](const QString& column, const QString& tmpl) {
            cfg.SetValue(column, withTemplates ? QVariant(tmpl) : QVariant());
        };
        set(u"NtfToEmlTmpl"_s, u"[clnttel]@sms.example.ru"_s);
        set(u"NtfSbjTmpl"_s, u"Запись на [wrkbgndate]"_s);
        set(u"MsgRec"_s, u"[clntnm], вы записаны на [wrkbgntime]"_s);
        set(u"MsgRmd"_s, u"[clntnm], напоминаем: [wrkbgntime]"_s);
        cfg.Post();
    }
    ~Fixture() { Clock::ClearFixedNow(); }

    int saveWork(const QDateTime& begin, const QString& name = u"Анна"_s,
                 const QString& phone = u"79001234567"_s)
    {
        TDataSet& dt = *dm->tbDT;
        dt.Append();
        dt.SetValue(u"Mstr"_s, 1);
        dt.SetValue(u"BeginDT"_s, begin);
        dt.SetValue(u"EndDT"_s, begin.addSecs(3600));
        dt.SetValue(u"ClntNm"_s, name);
        dt.SetValue(u"ClntTel"_s, phone);
        dt.Post();
        return dt.Value(u"DTID"_s).toInt();
    }

    // The rows as the database holds them, by NtfID.
    QList<TNtfRow> stored()
    {
        QSqlQuery q = dm->DB->Execute(
            u"SELECT NtfID, DT, Sts, ADt, SDt, Recv, Sbj, Msg FROM tbNtf ORDER BY NtfID"_s);
        QList<TNtfRow> rows;
        while (q.next()) {
            rows.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                         DateTimeFromDbText(q.value(3).toString()),
                         DateTimeFromDbText(q.value(4).toString()), q.value(5).toString(),
                         q.value(6).toString(), q.value(7).toString()});
        }
        return rows;
    }

    // The NtfIDs that the dataset behind the view shows.
    QList<int> shown()
    {
        QList<int> ids;
        const int f = dm->tbNtf->FieldIndex(u"NtfID"_s);
        for (int r = 0; r < dm->tbNtf->RecordCount(); ++r)
            ids << dm->tbNtf->RowValue(r, f).toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Whether a look-up by key finds every row the dataset holds (after inserts, moves and
    // re-reads).
    bool everyRowFoundByKey()
    {
        TDataSet& ntf = *dm->tbNtf;
        const int f = ntf.FieldIndex(u"NtfID"_s);
        for (int r = 0; r < ntf.RecordCount(); ++r) {
            const int id = ntf.RowValue(r, f).toInt();
            if (!ntf.Locate(u"NtfID"_s, id) || ntf.CurrentRow() != r || !ntf.RefreshRow())
                return false;
        }
        return !ntf.Locate(u"NtfID"_s, 999999);
    }

    static QList<int> ids(const QList<TNtfRow>& rows)
    {
        QList<int> out;
        for (const TNtfRow& r : rows)
            out << r.id;
        return out;
    }

    void setState(int ntfId, int sts)
    {
        TParams p;
        p.Set(u"s"_s, sts);
        p.Set(u"id"_s, ntfId);
        dm->DB->Execute(u"UPDATE tbNtf SET Sts = :s WHERE NtfID = :id"_s, p);
    }
};

} // namespace

class TestNtfGen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newWork_data();
    void newWork();
    void movedBeginReplacesWaitingRows();
    void demoMessagesAreSendable();
    void deleteRemovesOnlyWaitingRows();
    void emptyTemplatesGiveEmptyFields();
    void masterAndEndInTheMessage();
    void failureKeepsTheOldRows_data();
    void failureKeepsTheOldRows();
    void longNameAndPhoneStillGetNotifications();
};

void TestNtfGen::newWork_data()
{
    QTest::addColumn<qint64>("beginFromNow"); // seconds
    QTest::addColumn<int>("messages");        // 0 none, 1 booking, 2 booking and reminder
    QTest::newRow("under 24 hours: booking only") << qint64(23 * 3600 + 3599) << 1;
    QTest::newRow("exactly 24 hours: reminder due now") << qint64(24 * 3600) << 2;
    QTest::newRow("24-25 hours: reminder within the hour") << qint64(24 * 3600 + 1800) << 2;
    QTest::newRow("beginning now: booking only") << qint64(0) << 1;
    // A message after the fact tells the client nothing.
    QTest::newRow("begin a second past: nothing") << qint64(-1) << 0;
    QTest::newRow("begin 30 hours past: nothing") << qint64(-30 * 3600) << 0;
}

void TestNtfGen::newWork()
{
    QFETCH(qint64, beginFromNow);
    QFETCH(int, messages);
    const bool reminder = messages == 2;
    Fixture f(u"new"_s);
    f.dm->SetNtfEnabled(true);
    const QDateTime begin = kNow.addSecs(beginFromNow);
    const int work = f.saveWork(begin);
    // With processing on, only a booking message halts the countdown to go out at once.
    QCOMPARE(f.dm->NtfTimerText() == u"Обработка очереди сообщений остановлена"_s, messages > 0);
    f.dm->StopSendThr();
    f.dm->SetNtfEnabled(false);

    const QList<TNtfRow> rows = f.stored();
    QCOMPARE(rows.size(), messages);
    if (messages == 0)
        return;
    const QString date = begin.date().toString(u"dd.MM.yyyy"_s);
    const QString time = begin.time().toString(u"HH:mm"_s);
    const TNtfRow& booking = rows.at(0);
    QCOMPARE(booking.work, work);
    QCOMPARE(booking.sts, 0);
    QCOMPARE(booking.added, kNow);
    QCOMPARE(booking.due, kNow);
    QCOMPARE(booking.recv, u"79001234567@sms.example.ru"_s);
    QCOMPARE(booking.sbj, u"Запись на "_s + date);
    QCOMPARE(booking.msg, u"Анна, вы записаны на "_s + time);
    if (reminder) {
        const TNtfRow& r = rows.at(1);
        QCOMPARE(r.work, work);
        QCOMPARE(r.sts, 0);
        QCOMPARE(r.added, kNow);
        QCOMPARE(r.due, begin.addSecs(-24 * 3600));
        QCOMPARE(r.recv, booking.recv);
        QCOMPARE(r.sbj, booking.sbj);
        QCOMPARE(r.msg, u"Анна, напоминаем: "_s + time);
    }
    // Written through the view's dataset: shown at once, with the state name.
    QCOMPARE(f.shown(), Fixture::ids(rows));
    QVERIFY(f.dm->tbNtf->Locate(u"NtfID"_s, booking.id));
    QCOMPARE(f.dm->tbNtf->Value(u"clcStsNm"_s).toString(), u"Ожидает отправки"_s);
}

void TestNtfGen::movedBeginReplacesWaitingRows()
{
    Fixture f(u"moved"_s);
    f.dm->SetNtfEnabled(true);
    const int work = f.saveWork(kNow.addDays(2));
    const QList<TNtfRow> first = f.stored();
    QCOMPARE(first.size(), 2);
    // With processing on, the countdown stops while the booking message goes out at once.
    QCOMPARE(f.dm->NtfTimerText(), u"Обработка очереди сообщений остановлена"_s);
    f.dm->StopSendThr();
    f.dm->SetNtfEnabled(false);
    f.setState(first.at(0).id, 2); // the booking message was sent meanwhile

    // A change that keeps the begin is stored with the handler taken off: nothing new.
    TDataSet& dt = *f.dm->tbDT;
    const TDataSet::Event handler = std::exchange(dt.AfterPost, nullptr);
    dt.Edit();
    dt.SetValue(u"ClntNm"_s, u"Ольга"_s);
    dt.Post();
    dt.AfterPost = handler;
    QCOMPARE(Fixture::ids(f.stored()), Fixture::ids(first));

    const QDateTime moved = kNow.addDays(3);
    dt.Edit();
    dt.SetValue(u"BeginDT"_s, moved);
    dt.Post();
    const QList<TNtfRow> rows = f.stored();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).id, first.at(0).id); // the sent booking message stays
    QCOMPARE(rows.at(0).sts, 2);
    QVERIFY(rows.at(1).id > first.at(1).id); // the waiting reminder was replaced
    QCOMPARE(rows.at(1).due, kNow);
    QCOMPARE(rows.at(1).msg, u"Ольга, вы записаны на 10:00"_s);
    QCOMPARE(rows.at(2).due, moved.addDays(-1));
    QCOMPARE(rows.at(2).work, work);
    QCOMPARE(f.shown(), Fixture::ids(rows));
    QVERIFY(f.everyRowFoundByKey());

    // Moved into the past: its waiting rows go and none come.
    dt.Edit();
    dt.SetValue(u"BeginDT"_s, kNow.addSecs(-3600));
    dt.Post();
    QCOMPARE(Fixture::ids(f.stored()), QList<int>{first.at(0).id});
    QCOMPARE(f.shown(), QList<int>{first.at(0).id});
}

// The demo salon's clients get messages the mail server takes: their phones are what the
// recipient template expects.
void TestNtfGen::demoMessagesAreSendable()
{
    Fixture f(u"demo"_s);
    Schema::AddDemoData(*f.dm->DB, kNow.date());
    QSqlQuery works = f.dm->DB->Execute(u"SELECT DTID FROM tbDT ORDER BY DTID"_s);
    int count = 0;
    while (works.next()) {
        QVERIFY(f.dm->LoadWork(works.value(0).toInt()));
        const QString recv = f.dm->ExpandTemplate(Schema::DefaultRecipientTemplate());
        QVERIFY2(IsSendableAddress(recv) && recv.front().isDigit(), qPrintable(recv));
        ++count;
    }
    QVERIFY(count > 0);
}

void TestNtfGen::deleteRemovesOnlyWaitingRows()
{
    Fixture f(u"delete"_s);
    const int work = f.saveWork(kNow.addDays(2));
    const int other = f.saveWork(kNow.addDays(4));
    QList<TNtfRow> rows = f.stored();
    QCOMPARE(rows.size(), 4);
    f.setState(rows.at(0).id, 16); // the first work's booking message failed

    // A deletion that the database refuses leaves the work's waiting rows.
    f.dm->DB->Execute(u"CREATE TRIGGER keep_work BEFORE DELETE ON tbDT "
                      "BEGIN SELECT RAISE(ABORT, 'locked'); END"_s);
    QVERIFY(f.dm->LoadWork(work));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.dm->tbDT->Delete());
    QCOMPARE(Fixture::ids(f.stored()), Fixture::ids(rows));
    f.dm->DB->Execute(u"DROP TRIGGER keep_work"_s);

    QVERIFY(f.dm->LoadWork(work));
    f.dm->tbDT->Delete();
    rows = f.stored();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).work, work); // kept as history, still pointing at the work
    QCOMPARE(rows.at(0).sts, 16);
    QCOMPARE(rows.at(1).work, other);
    QCOMPARE(rows.at(2).work, other);
    QCOMPARE(f.shown(), Fixture::ids(rows));
    QVERIFY(f.everyRowFoundByKey());
}

void TestNtfGen::emptyTemplatesGiveEmptyFields()
{
    Fixture f(u"empty"_s, /*withTemplates=*/false);
    f.saveWork(kNow.addDays(2));
    const QList<TNtfRow> rows = f.stored();
    QCOMPARE(rows.size(), 2);
    for (const TNtfRow& r : rows) {
        QVERIFY(r.recv.isEmpty());
        QVERIFY(r.sbj.isEmpty());
        QVERIFY(r.msg.isEmpty());
        QCOMPARE(r.sts, 0);
    }
}

void TestNtfGen::masterAndEndInTheMessage()
{
    Fixture f(u"master"_s);
    TDataSet& masters = *f.dm->tbMstr;
    masters.Append();
    masters.SetValue(u"MstrNm"_s, u"Ольга"_s);
    masters.Post();
    QCOMPARE(masters.Value(u"MstrID"_s).toInt(), 1); // the master of saveWork
    masters.Append(); // the handbook's current row is another master's
    masters.SetValue(u"MstrNm"_s, u"Борис"_s);
    masters.Post();
    TDataSet& cfg = *f.dm->tbCfg;
    cfg.Edit();
    cfg.SetValue(u"MsgRec"_s, u"[mstrnm] ждёт вас с [wrkbgntime] до [wrkendtime]"_s);
    cfg.Post();
    f.saveWork(kNow.addSecs(2 * 3600));
    QCOMPARE(f.stored().at(0).msg, u"Ольга ждёт вас с 12:00 до 13:00"_s);
    QCOMPARE(masters.Value(u"MstrNm"_s).toString(), u"Борис"_s); // not moved
}

void TestNtfGen::failureKeepsTheOldRows_data()
{
    QTest::addColumn<bool>("insideCallersTransaction");
    QTest::newRow("on its own") << false;
    QTest::newRow("inside the caller's transaction") << true;
}

void TestNtfGen::failureKeepsTheOldRows()
{
    QFETCH(bool, insideCallersTransaction);
    Fixture f(u"failure"_s);
    const int work = f.saveWork(kNow.addDays(2));
    const QList<TNtfRow> before = f.stored();
    QCOMPARE(before.size(), 2);
    // The database refuses the second insertion (the reminder), after the waiting rows were
    // deleted and the booking message was written.
    f.dm->DB->Execute(u"CREATE TRIGGER refuse_reminder BEFORE INSERT ON tbNtf "
                      "WHEN NEW.SDt <> NEW.ADt BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);

    TDataSet& dt = *f.dm->tbDT;
    const QDateTime moved = kNow.addDays(3);
    std::optional<TTransaction> outer;
    if (insideCallersTransaction)
        outer.emplace(*f.dm->DB);
    dt.Edit();
    dt.SetValue(u"BeginDT"_s, moved);
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, dt.Post());
    if (outer)
        outer->Commit();

    // The work is stored with its new begin; its notifications are the old ones.
    QSqlQuery q = f.dm->DB->Execute(u"SELECT BeginDT FROM tbDT WHERE DTID = %1"_s.arg(work));
    QVERIFY(q.next());
    QCOMPARE(DateTimeFromDbText(q.value(0).toString()), moved);
    QCOMPARE(Fixture::ids(f.stored()), Fixture::ids(before));
    QCOMPARE(f.shown(), Fixture::ids(before));
    QCOMPARE(f.dm->tbNtf->State(), TDataSetState::Browse);
    QVERIFY(!f.dm->DB->InTransaction());
}

// A client name and phone as long as their columns allow push the expanded subject and
// recipient past theirs: they are cut at a character, and the work has its notifications.
void TestNtfGen::longNameAndPhoneStillGetNotifications()
{
    Fixture f(u"long"_s);
    TDataSet& cfg = *f.dm->tbCfg;
    cfg.Edit();
    cfg.SetValue(u"NtfSbjTmpl"_s, u"[clntnm]: запись на [wrkbgndate]"_s);
    cfg.Post();
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xA7"); // one character, two units
    const QString name = QString(254, u'Я') + emoji;             // 255 characters
    const QString phone(255, u'7');
    const int work = f.saveWork(kNow.addDays(2), name, phone);

    const QList<TNtfRow> rows = f.stored();
    QCOMPARE(rows.size(), 2);
    for (const TNtfRow& r : rows) {
        QCOMPARE(r.work, work);
        QCOMPARE(r.sbj, name);
        QCOMPARE(r.recv, phone);
    }
    QVERIFY(rows.at(0).msg.startsWith(name + u", вы записаны"_s));
}

VISTEMAR_TEST_MAIN(TestNtfGen, QCoreApplication)
#include "tst_ntfgen.moc"
