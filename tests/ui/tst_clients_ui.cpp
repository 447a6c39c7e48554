// Regular clients in the windows, as a person meets them (offscreen, and in a real window
// under Xvfb): three digits typed into "Телефон:" offer the client, who is picked and booked;
// her history in the editor leads to another day; Ctrl+F finds her visits and shows one.

#include "../data/SchedFixture.h"
#include "core/Clock.h"
#include "data/Clients.h"
#include "schedtestutil.h"
#include "ui/WrkEditClients.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"
#include "ui/frm_Search.h"
#include "ui/frm_WrkEdit.h"
#include "ui/mcgrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>

using namespace vistemar;
using namespace vistemar::test;
using schedtest::TOnModal;

namespace {

const QString kOrlova = QStringLiteral("Орлова Екатерина");
const QString kTel = QStringLiteral("+7 900 111-22-33");

using TShown = schedtest::TShownSchedule;

// Орлова's visits: three past ones (her phone typed three ways) and one in a week, all
// with Анна; another client's phone shares no three digits with hers.
struct TRegulars
{
    TSchedFixture f{QStringLiteral("regulars")};
    int anna = f.AddMaster(QStringLiteral("Анна"));
    int boris = f.AddMaster(QStringLiteral("Борис"));
    QList<int> visits;

    TRegulars()
    {
        visits << add(anna, hourOf(11, -60), kOrlova, QStringLiteral("89001112233"),
                      QStringLiteral("Стрижка"));
        visits << add(anna, hourOf(12, -30), kOrlova, QStringLiteral("8 (900) 111 22 33"),
                      QStringLiteral("Окрашивание"));
        visits << add(anna, hourOf(10, -3), kOrlova, kTel, QStringLiteral("Укладка"));
        visits << add(anna, hourOf(14, 7), kOrlova, kTel, QStringLiteral("Маникюр"));
        add(boris, hourOf(15, -2), QStringLiteral("Белова Ирина"),
            QStringLiteral("+7 905 444-55-66"), QStringLiteral("Педикюр"));
        Clients::Rebuild(*f.dm->DB); // the works were written past the data module
        f.dm->tbDT->Refresh();
        Clock::SetFixedNow(hourOf(8));
    }
    ~TRegulars() { Clock::ClearFixedNow(); }

    int add(int master, const QDateTime& begin, const QString& name, const QString& tel,
            const QString& text)
    {
        TParams p;
        p.Set(QStringLiteral("m"), master);
        p.Set(QStringLiteral("b"), begin);
        p.Set(QStringLiteral("e"), begin.addSecs(3600));
        p.Set(QStringLiteral("n"), name);
        p.Set(QStringLiteral("t"), tel);
        p.Set(QStringLiteral("x"), text);
        return f.dm->DB
            ->ExecuteInsert(QStringLiteral("INSERT INTO tbDT (Mstr, BeginDT, EndDT, ClntNm, "
                                           "ClntTel, Txt) VALUES (:m, :b, :e, :n, :t, :x);"),
                            p, QStringLiteral("DTID"))
            .toInt();
    }
};

// Typed key by key, letters of any script (QTest::keyClicks knows ASCII only).
void typeText(QWidget* field, const QString& text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QAbstractItemView* suggestions(QLineEdit* field)
{
    return field->findChild<QCompleter*>()->popup();
}

} // namespace

class TestClientsUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threeDigitsPickTheClientAndBook();
    void historyLeadsToAnotherDay();
    void searchShowsTheWorkOnItsDay();
};

void TestClientsUi::threeDigitsPickTheClientAndBook()
{
    TRegulars r;
    TShown shown(*r.f.dm);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.main));
    TfrmWrkEdit& editor = shown.Editor();

    QStringList offered;
    QString history;
    int historyRows = -1;
    TOnModal book([&](QWidget* w) {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(editor.dbeClntNm, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), editor.dbeClntTel);
        // Two digits offer nothing; the third does.
        QTest::keyClicks(editor.dbeClntTel, QStringLiteral("11"));
        QTest::qWait(50);
        QVERIFY(!suggestions(editor.dbeClntTel)->isVisible());
        QTest::keyClicks(editor.dbeClntTel, QStringLiteral("1"));
        QAbstractItemView* list = suggestions(editor.dbeClntTel);
        QTRY_VERIFY(list->isVisible());
        for (int i = 0; i < list->model()->rowCount(); ++i)
            offered << list->model()->index(i, 0).data().toString();
        // Down to the first client, Return takes her.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(editor.dbeClntNm->text(), kOrlova);
        QCOMPARE(editor.dbeClntTel->text(), kTel);
        history = editor.ClientsPart()->lbHist->text();
        historyRows = editor.ClientsPart()->lvHist->topLevelItemCount();
        QTest::keyClick(editor.dbeClntTel, Qt::Key_Return); // OK
    });
    shown.DblClick(2, 3); // Борис at 09:00, today
    QCOMPARE(book.Count(), 1);
    QCOMPARE(offered, QStringList{kOrlova + QStringLiteral(" — ") + kTel +
                                  QStringLiteral(" (4 визита, последний ") +
                                  hourOf(14, 7).toString(QStringLiteral("dd.MM.yyyy")) +
                                  QStringLiteral(")")});
    QCOMPARE(history, QStringLiteral("История: 4 визита"));
    QCOMPARE(historyRows, 4);

    // Stored as picked, and now her fifth visit.
    const int id = shown.main.Day.DTIDAt(3, 3);
    QVERIFY(id != 0);
    TParams p;
    p.Set(QStringLiteral("id"), id);
    QSqlQuery q = r.f.dm->DB->Execute(
        QStringLiteral("SELECT ClntNm, ClntTel FROM tbDT WHERE DTID = :id;"), p);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), kOrlova);
    QCOMPARE(q.value(1).toString(), kTel);
    QCOMPARE(Clients::History(*r.f.dm->DB, QStringLiteral("89001112233"), {}).Visits, 5);
}

void TestClientsUi::historyLeadsToAnotherDay()
{
    TRegulars r;
    TShown shown(*r.f.dm);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.main));
    shown.main.LoadDay(true, hourOf(10, -3).date());
    TfrmWrkEdit& editor = shown.Editor();

    QStringList rows;
    TOnModal open([&](QWidget*) {
        QTreeWidget* list = editor.ClientsPart()->lvHist;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(
                QLatin1Char(' '));
        }
        // The first one, the visit next week: a double click goes there.
        const QRect at = list->visualItemRect(list->topLevelItem(0));
        // A person's double click: a press and release, then the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at.center());
    });
    shown.DblClick(3, 2); // Анна at 10:00, three days ago
    QCOMPARE(open.Count(), 1);
    const auto row = [](const QDateTime& at, const QString& text) {
        return at.toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral(" Анна ") + text;
    };
    QCOMPARE(rows, (QStringList{row(hourOf(14, 7), QStringLiteral("Маникюр")),
                                row(hourOf(12, -30), QStringLiteral("Окрашивание")),
                                row(hourOf(11, -60), QStringLiteral("Стрижка"))}));
    QVERIFY(!editor.isVisible());
    QCOMPARE(shown.main.ScheduleDate(), hourOf(14, 7).date());
    QVERIFY(shown.Current(r.visits.last()));
    QCOMPARE(r.f.dm->tbDT->State(), TDataSetState::Browse);
}

void TestClientsUi::searchShowsTheWorkOnItsDay()
{
    TRegulars r;
    TShown shown(*r.f.dm);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.main));
    shown.main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shown.main));

    QStringList found;
    QString caption;
    TOnModal search([&](QWidget* w) {
        auto* window = qobject_cast<TfrmSearch*>(w);
        QVERIFY(window);
        caption = window->windowTitle();
        QCOMPARE(QApplication::focusWidget(), window->edFind);
        typeText(window->edFind, QStringLiteral("орлова"));
        QTRY_COMPARE(window->lvFound->topLevelItemCount(), 4);
        for (int i = 0; i < 4; ++i)
            found << window->lvFound->topLevelItem(i)->text(0);
        // The phone's digits find the same visits: the newest is shown.
        window->edFind->clear();
        QTest::keyClicks(window->edFind, QStringLiteral("8 900 111"));
        QTest::keyClick(window->edFind, Qt::Key_Return);
    });
    QTest::keyClick(&shown.main, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(search.Count(), 1);
    QCOMPARE(caption, QStringLiteral("Поиск работ"));
    const auto day = [](int offset) {
        return hourOf(0, offset).toString(QStringLiteral("dd.MM.yyyy"));
    };
    QCOMPARE(found, (QStringList{day(7), day(-3), day(-30), day(-60)}));
    QCOMPARE(shown.main.ScheduleDate(), hourOf(14, 7).date());
    QVERIFY(shown.Current(r.visits.last()));
}

VISTEMAR_TEST_MAIN(TestClientsUi, QApplication)
#include "tst_clients_ui.moc"
