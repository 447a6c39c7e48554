// The notifications tab on the offscreen platform: its columns, the date-time texts, the
// state icons as painted, and that the grid changes nothing.

#include "DbFixture.h"
#include "TestEnv.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/NtfQueue.h"
#include "core/NtfState.h"
#include "data/FieldColumnsModel.h"
#include "data/Schema.h"
#include "data/frm_DM.h"
#include "schedtestutil.h"
#include "ui/Images.h"
#include "ui/NtfSendAgain.h"
#include "ui/NtfView.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace vistemar;
using namespace Qt::StringLiterals;

namespace {

// A fresh database with notification rows and a data module connected to it.
struct Fixture
{
    TAppFiles files;
    std::unique_ptr<TDM> dm;
    TImageList iml;

    explicit Fixture(const QString& name)
    {
        files.DBFileName = test::NewDatabase(name);
        dm = test::OpenDataModule(files);
    }

    // Added `minutes` after 5 July 2021 09:00, so later rows come first in the list.
    int addNtf(const QVariant& sts, int minutes, const QVariant& processed = {},
               const QString& msg = u"Здравствуйте!"_s)
    {
        TDataSet& ntf = *dm->tbNtf;
        ntf.Append();
        ntf.SetValue(u"DT"_s, 1);
        ntf.SetValue(u"Sts"_s, sts);
        const QDateTime added = MakeDateTime(QDate(2021, 7, 5), QTime(9, 0)).addSecs(60 * minutes);
        ntf.SetValue(u"ADt"_s, added);
        ntf.SetValue(u"SDt"_s, added);
        ntf.SetValue(u"PDt"_s, processed);
        ntf.SetValue(u"Recv"_s, u"anna@example.org"_s);
        ntf.SetValue(u"Msg"_s, msg);
        ntf.Post();
        return ntf.Value(u"NtfID"_s).toInt();
    }

    QString text(int row, const char* field) const
    {
        return dm->dsNtf->index(row, dm->dsNtf->FieldColumn(QLatin1String(field)))
            .data()
            .toString();
    }
};

} // namespace

class TestNtfView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void columnsAndNames();
    void textsOfARow();
    void keysChangeNothing();
    void statesArePaintedWithTheirIcons();
    void cutTextsShowATooltip_data();
    void cutTextsShowATooltip();
    void interruptedRowIsSentAgainFromItsMenu();
    void failedRowIsSentAgainToACorrectedRecipient();
    void noticeSaysWhyTheQueueWaits();
    void queueIsReadOnceWhenItsViewIsMade_data();
    void queueIsReadOnceWhenItsViewIsMade();
    void unreadableQueueIsSaidWhenItsViewShows();
};

void TestNtfView::columnsAndNames()
{
    Fixture f(u"columns"_s);
    TNtfView view(*f.dm, f.iml);
    const QHeaderView* header = view.dbgNtf->horizontalHeader();
    const QStringList titles{u"Получатель"_s,    u"Сообщение"_s,  u"Добавлено"_s,
                             u"Запланировано"_s, u"Обработано"_s, u"Состояние"_s};
    const QStringList fields{u"Recv"_s, u"clcMsg"_s, u"ADt"_s, u"SDt"_s, u"PDt"_s, u"clcStsNm"_s};
    const QList<int> widths{90, 470, 120, 120, 120, 200};
    const auto* model = qobject_cast<const TFieldColumnsModel*>(view.dbgNtf->model());
    QVERIFY(model);
    QStringList shownTitles, shownFields;
    QList<int> shownWidths;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        QVERIFY(!header->isSectionHidden(logical)); // the model holds the shown columns only
        shownTitles << model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        shownFields << f.dm->tbNtf->Fields().at(model->FieldOfColumn(logical)).name;
        shownWidths << header->sectionSize(logical);
    }
    QCOMPARE(shownTitles, titles);
    QCOMPARE(shownFields, fields);
    // A screen reader finds the same columns, and nothing of the hidden ones.
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view.dbgNtf);
    QVERIFY(table && table->tableInterface());
    QCOMPARE(table->tableInterface()->columnCount(), titles.size());
    QStringList spoken;
    for (int c = 0; c < table->tableInterface()->columnCount(); ++c)
        spoken << table->tableInterface()->columnDescription(c);
    QCOMPARE(spoken, titles);
    for (int i = 0; i < widths.size(); ++i) {
        // Date-time columns grow where the font needs it for the whole date and time.
        if (shownFields.at(i).endsWith(u"Dt"_s))
            QVERIFY(shownWidths.at(i) >= widths.at(i));
        else
            QCOMPARE(shownWidths.at(i), widths.at(i));
    }
    QCOMPARE(header->defaultAlignment(), Qt::AlignCenter);
    QVERIFY(header->sectionsMovable());
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(view.dbgNtf->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view.dbgNtf->accessibleName(), u"Уведомления"_s);
    QCOMPARE(view.tbNft->height(), 26);
    QVERIFY(view.lbNtfTmr->width() >= 241);
    QCOMPARE(view.lbNtfTmr->text(), u"Отправка сообщений отключена"_s);
    f.dm->HaltNtfTimer(); // the label follows the data module's text
    QCOMPARE(view.lbNtfTmr->text(), u"Обработка очереди сообщений остановлена"_s);
    // The countdown is never cut off.
    QVERIFY(view.lbNtfTmr->width() >= view.lbNtfTmr->fontMetrics().horizontalAdvance(
                                          u"Обработка очереди сообщений через 10:00"_s));
    // A screen reader reads the countdown's text as it changes.
    f.dm->DisableNtfTimer();
    QCOMPARE(QAccessible::queryAccessibleInterface(view.lbNtfTmr)->text(QAccessible::Name),
             u"Отправка сообщений отключена"_s);

    // The main window's tab carries the view, made when the page is first shown.
    TDMUi ui(*f.dm);
    TfrmMain main(*f.dm, ui);
    main.show();
    QCOMPARE(main.tsNtf->accessibleName(), u"Уведомления"_s);
    QVERIFY(!main.tsNtf->findChild<TNtfView*>());
    main.pcMain->setCurrentWidget(main.tsNtf);
    const auto* shown = main.tsNtf->findChild<TNtfView*>();
    QVERIFY(shown && shown->isVisible());
    QCOMPARE(shown->lbNtfTmr->text(), view.lbNtfTmr->text());
    main.pcMain->setCurrentWidget(main.tsQue);
    main.pcMain->setCurrentWidget(main.tsNtf);
    QCOMPARE(main.tsNtf->findChildren<TNtfView*>().size(), 1); // made once
}

void TestNtfView::textsOfARow()
{
    Fixture f(u"texts"_s);
    const QString longText = QString(300, u'ж');
    f.addNtf(QVariant(), 0, QVariant(), longText);
    f.addNtf(16, 15 * 60, MakeDateTime(QDate(2021, 7, 6), QTime(0, 0)));
    f.addNtf(2, 2, MakeDateTime(QDate(2021, 7, 5), QTime(9, 5, 7)));
    // Rows newest first: 16 (6 July 00:00), 2, then the empty state.
    QCOMPARE(f.text(0, "ADt"), u"06.07.2021"_s); // midnight: the date alone
    QCOMPARE(f.text(0, "PDt"), u"06.07.2021"_s);
    QCOMPARE(f.text(0, "clcStsNm"), u"Ошибка 16"_s);
    QCOMPARE(f.text(1, "ADt"), u"05.07.2021 09:02:00"_s);
    QCOMPARE(f.text(1, "PDt"), u"05.07.2021 09:05:07"_s);
    QCOMPARE(f.text(1, "clcStsNm"), u"Отправлено"_s);
    QCOMPARE(f.text(2, "PDt"), QString()); // not processed yet: blank
    QCOMPARE(f.text(2, "clcStsNm"), u"Ошибка -1"_s);
    QCOMPARE(f.text(2, "clcMsg"), longText.left(127)); // 254 bytes: a letter is never split
}

void TestNtfView::keysChangeNothing()
{
    Fixture f(u"keys"_s);
    f.addNtf(0, 0);
    f.addNtf(2, 1);
    TNtfView view(*f.dm, f.iml);
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.dbgNtf->setFocus();
    QTest::keyClick(view.dbgNtf, Qt::Key_Down);
    QCOMPARE(f.dm->tbNtf->RecNo(), 2); // the grid moves the dataset's current row
    QTest::keyClicks(view.dbgNtf, u"abc"_s);
    QTest::keyClick(view.dbgNtf, Qt::Key_F2);
    QTest::keyClick(view.dbgNtf, Qt::Key_Return);
    QTest::keyClick(view.dbgNtf, Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(view.dbgNtf, Qt::Key_Delete);
    QCOMPARE(f.dm->tbNtf->State(), TDataSetState::Browse);
    QCOMPARE(f.dm->tbNtf->RecordCount(), 2);
    QSqlQuery q = f.dm->DB->Execute(u"SELECT Count(*), Sum(Sts) FROM tbNtf"_s);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    QCOMPARE(q.value(1).toInt(), 2);
    QCOMPARE(f.text(1, "Recv"), u"anna@example.org"_s);
}

void TestNtfView::statesArePaintedWithTheirIcons()
{
    Fixture f(u"paint"_s);
    const QList<QVariant> states{0, 1, 2, 3, 4, 5, 16, 7, -5, QVariant()};
    for (int i = 0; i < states.size(); ++i)
        f.addNtf(states.at(i), i);
    TNtfView view(*f.dm, f.iml);
    view.resize(1200, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.dbgNtf->setFocusPolicy(Qt::NoFocus);
    view.dbgNtf->clearSelection();

    QImage shot(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&shot);
    // For a person to look at: VISTEMAR_TEST_SHOTS=folder keeps the picture there.
    if (const QString shots = qEnvironmentVariable("VISTEMAR_TEST_SHOTS"); !shots.isEmpty())
        shot.save(shots + u"/ntfview.png"_s);

    const QTableView& grid = *view.dbgNtf;
    // The row indicator marks the current row only.
    const QHeaderView* indicator = grid.verticalHeader();
    const QPoint indicatorOrigin = indicator->viewport()->mapTo(&view, QPoint(0, 0));
    const auto marked = [&](int row) {
        const QRect r(indicatorOrigin.x(),
                      indicatorOrigin.y() + indicator->sectionViewportPosition(row),
                      indicator->width(), indicator->sectionSize(row));
        const QImage part = shot.copy(r);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                if (qGray(part.pixel(x, y)) < 100)
                    return true;
        return false;
    };
    QVERIFY(marked(f.dm->tbNtf->CurrentRow()));
    QVERIFY(!marked(f.dm->tbNtf->CurrentRow() == 0 ? 1 : 0));

    const int nameColumn = 5; // "Состояние", the last column
    const QPoint origin = grid.viewport()->mapTo(&view, QPoint(0, 0));
    const QColor base = grid.palette().color(QPalette::Base);
    for (int row = 0; row < f.dm->tbNtf->RecordCount(); ++row) {
        const QVariant sts = f.dm->tbNtf->RowValue(row, f.dm->tbNtf->FieldIndex(u"Sts"_s));
        const QRect cell = grid.visualRect(grid.model()->index(row, nameColumn)).translated(origin);
        // The icon: 16 x 16 at 18 pixels left of the cell's right edge, on the cell's top.
        QImage expected(16, 16, QImage::Format_ARGB32_Premultiplied);
        expected.fill(base);
        {
            QPainter p(&expected);
            p.drawPixmap(0, 0, f.iml.pixmap(NtfStateImageIndex(sts)));
        }
        const QImage icon = shot.copy(cell.x() + cell.width() - 18, cell.y(), 16, 16);
        QVERIFY2(icon == expected, qPrintable(u"row %1"_s.arg(row)));
        // The state name stays visible to the left of the icon.
        const QImage name = shot.copy(cell.x(), cell.y(), cell.width() - 18, cell.height());
        bool inked = false;
        for (int y = 0; y < name.height() && !inked; ++y)
            for (int x = 0; x < name.width() && !inked; ++x)
                inked = name.pixelColor(x, y) != base;
        QVERIFY2(inked, qPrintable(u"row %1"_s.arg(row)));
    }
}

void TestNtfView::cutTextsShowATooltip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width"); // of the cell, in widths of "x"
    QTest::addColumn<bool>("tip");
    QTest::newRow("fits") << u"anna@example.org"_s << 40 << false;
    QTest::newRow("a long recipient") << u"anna.petrovna.ivanova@example.org"_s << 12 << true;
    QTest::newRow("a second line") << u"Здравствуйте!\nЖдём вас"_s << 200 << true;
    QTest::newRow("empty") << QString() << 1 << false;
}

void TestNtfView::cutTextsShowATooltip()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, tip);
    const QFontMetrics metrics(QApplication::font());
    QCOMPARE(CellToolTip(text, metrics, width * metrics.horizontalAdvance(u'x')),
             tip ? text : QString());
}

// The context menu of an interrupted row sends it again once the question is answered "Да";
// other rows have no menu, and the question's default "Нет" changes nothing.
void TestNtfView::interruptedRowIsSentAgainFromItsMenu()
{
    Fixture f(u"resend"_s);
    const QDateTime now = MakeDateTime(QDate(2021, 7, 6), QTime(10, 0));
    Clock::SetFixedNow(now);
    const int interrupted =
        f.addNtf(nsInterrupted, 1, MakeDateTime(QDate(2021, 7, 5), QTime(9, 1)));
    const int sent = f.addNtf(nsSent, 2, MakeDateTime(QDate(2021, 7, 5), QTime(9, 2)));
    TNtfView view(*f.dm, f.iml);
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.dbgNtf->setFocus();

    // What comes up after a menu request: the menu's actions, after choosing the first one
    // the question and its default button, answered with `answer`.
    struct TSeen
    {
        QStringList actions;
        QString question;
        bool defaultNo = false;
    };
    const auto openMenu = [&](const QPoint& mouseAt, QMessageBox::StandardButton answer) {
        TSeen seen;
        QTimer::singleShot(0, &view, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                seen.actions << a->text();
            QTimer::singleShot(0, &view, [&] {
                auto* box = view.findChild<QMessageBox*>(u"askResend"_s);
                if (!box)
                    return;
                seen.question = box->text();
                seen.defaultNo = box->defaultButton() == box->button(QMessageBox::No);
                box->button(answer)->click();
            });
            menu->actions().first()->trigger();
            menu->close();
        });
        if (mouseAt.isNull()) {
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
            QApplication::sendEvent(view.dbgNtf, &key);
        } else {
            QContextMenuEvent click(QContextMenuEvent::Mouse, mouseAt,
                                    view.dbgNtf->viewport()->mapToGlobal(mouseAt));
            QApplication::sendEvent(view.dbgNtf->viewport(), &click);
        }
        QApplication::processEvents();
        return seen;
    };
    const auto rowCenter = [&](int id) {
        if (!f.dm->tbNtf->Locate(u"NtfID"_s, id))
            return QPoint();
        auto* model = qobject_cast<TFieldColumnsModel*>(view.dbgNtf->model());
        int column = 0;
        while (model->FieldOfColumn(column) != f.dm->tbNtf->FieldIndex(u"Recv"_s))
            ++column;
        return view.dbgNtf->visualRect(model->index(f.dm->tbNtf->CurrentRow(), column)).center();
    };

    // A sent row: no menu at all.
    QPoint at = rowCenter(sent);
    QVERIFY(!at.isNull());
    QCOMPARE(openMenu(at, QMessageBox::No).actions, QStringList());

    at = rowCenter(interrupted);
    QVERIFY(!at.isNull());
    f.dm->tbNtf->Locate(u"NtfID"_s, sent); // the click makes the row under it current
    TSeen seen = openMenu(at, QMessageBox::No);
    QCOMPARE(seen.actions, QStringList{u"Отправить ещё раз"_s});
    QVERIFY2(seen.question.contains(u"могло уже уйти"_s), qPrintable(seen.question));
    QVERIFY(seen.defaultNo);
    QCOMPARE(f.dm->tbNtf->Value(u"Sts"_s).toInt(), int(nsInterrupted));

    // The menu key on the current row, answered "Да": waiting again, due now.
    seen = openMenu(QPoint(), QMessageBox::Yes);
    QCOMPARE(seen.actions, QStringList{u"Отправить ещё раз"_s});
    QSqlQuery q = f.dm->DB->Execute(u"SELECT Sts, SDt, PDt FROM tbNtf WHERE NtfID = "_s +
                                    QString::number(interrupted));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), int(nsWaiting));
    QCOMPARE(DateTimeFromDbText(q.value(1).toString()), now);
    QVERIFY(q.value(2).isNull());
    QVERIFY(f.dm->tbNtf->Locate(u"NtfID"_s, interrupted));
    QCOMPARE(f.dm->tbNtf->Value(u"clcStsNm"_s).toString(), u"Ожидает отправки"_s);
    Clock::ClearFixedNow();
}

// A failed row: the tool button opens "Отправить ещё раз" with its recipient; a recipient
// that cannot be sent to is refused with the typing kept; the corrected one is queued as a
// new row, the failed row kept as it was. A sent row cannot be sent again.
void TestNtfView::failedRowIsSentAgainToACorrectedRecipient()
{
    Fixture f(u"again"_s);
    const QDateTime now = MakeDateTime(QDate(2021, 7, 6), QTime(10, 0));
    Clock::SetFixedNow(now);
    const int failed =
        f.addNtf(int(nsFailedBase) + 3, 1, MakeDateTime(QDate(2021, 7, 5), QTime(9, 1)));
    const int sent = f.addNtf(nsSent, 2, MakeDateTime(QDate(2021, 7, 5), QTime(9, 2)));
    TNtfView view(*f.dm, f.iml);
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* button = view.findChild<QToolButton*>(u"tbResend"_s);
    QVERIFY(button);
    QCOMPARE(button->accessibleName(), u"Отправить ещё раз"_s);
    QVERIFY(f.dm->tbNtf->Locate(u"NtfID"_s, sent));
    QVERIFY(!button->isEnabled());
    QVERIFY(f.dm->tbNtf->Locate(u"NtfID"_s, failed));
    QVERIFY(button->isEnabled());

    QString shownRecipient;
    QString refusal;
    QString keptTyping;
    schedtest::TOnModal correct([&](QWidget* w) {
        auto* dialog = qobject_cast<TfrmSendAgain*>(w);
        QVERIFY(dialog);
        shownRecipient = dialog->edRecv->text();
        QCOMPARE(QApplication::focusWidget(), dialog->edRecv);
        dialog->edRecv->clear();
        QTest::keyClicks(dialog->edRecv, u"anna at example.org"_s);
        {
            auto answer = schedtest::answerMessage(refusal, QMessageBox::Ok);
            QTest::keyClick(dialog->edRecv, Qt::Key_Return);
        }
        keptTyping = dialog->edRecv->text();
        dialog->edRecv->setText(u"anna@example.com"_s);
        QTest::keyClick(dialog->edRecv, Qt::Key_Return);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(correct.Count(), 1);
    QCOMPARE(shownRecipient, u"anna@example.org"_s);
    QVERIFY2(refusal.contains(u"не может содержать пробелы"_s), qPrintable(refusal));
    QCOMPARE(keptTyping, u"anna at example.org"_s);

    QSqlQuery q = f.dm->DB->Execute(
        u"SELECT NtfID, Recv, Sts, SDt, Msg FROM tbNtf WHERE NtfID > "_s + QString::number(sent));
    QVERIFY(q.next());
    const int added = q.value(0).toInt();
    QCOMPARE(q.value(1).toString(), u"anna@example.com"_s);
    QCOMPARE(q.value(2).toInt(), int(nsWaiting));
    QCOMPARE(DateTimeFromDbText(q.value(3).toString()), now);
    QCOMPARE(q.value(4).toString(), u"Здравствуйте!"_s);
    QVERIFY(!q.next());
    // The new row is the current one; the failed row is as it was.
    QCOMPARE(f.dm->tbNtf->Value(u"NtfID"_s).toInt(), added);
    QVERIFY(f.dm->tbNtf->Locate(u"NtfID"_s, failed));
    QCOMPARE(f.dm->tbNtf->Value(u"Sts"_s).toInt(), int(nsFailedBase) + 3);
    Clock::ClearFixedNow();
}

// The tool bar says why the queue of this workstation waits, and nothing while all is well.
void TestNtfView::noticeSaysWhyTheQueueWaits()
{
    Fixture f(u"notice"_s);
    TNtfView view(*f.dm, f.iml);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.lbNtfNotice->isVisible());
    f.dm->SetNtfEnabled(true);
    TSmtpSettings smtp;
    smtp.FromEml = u"salon@example.org"_s;
    smtp.SMTPSrv = u"smtp.example.org"_s;
    smtp.SMTPUsr = u"salon"_s;
    smtp.SMTPPwdForeign = true;
    f.dm->SetSmtpSettings(smtp);
    QTRY_VERIFY(view.lbNtfNotice->isVisible());
    QCOMPARE(view.lbNtfNotice->text(), SmtpProblemText(TSmtpProblem::ForeignPassword));
    QCOMPARE(view.lbNtfNotice->accessibleName(), view.lbNtfNotice->text());
    smtp.SMTPPwdForeign = false;
    f.dm->SetSmtpSettings(smtp);
    QTRY_VERIFY(!view.lbNtfNotice->isVisible());
}

void TestNtfView::queueIsReadOnceWhenItsViewIsMade_data()
{
    QTest::addColumn<bool>("readAtStart");
    QTest::newRow("queue read at start") << true;
    QTest::newRow("queue left unread at start") << false;
}

// The view shows the queue as it is when the view is first shown, rows another workstation
// added after the start included, with one read of the queue: the queue the start read is
// read again, the one left unread is read once.
void TestNtfView::queueIsReadOnceWhenItsViewIsMade()
{
    QFETCH(bool, readAtStart);
    Fixture f(u"readonce"_s);
    f.addNtf(int(nsSent), 1);
    f.addNtf(int(nsWaiting), 2);
    TDM dm(f.files); // this workstation; the fixture's data module is another one
    dm.ConnectDB();
    dm.OpenSharedDataSets(readAtStart);
    QCOMPARE(dm.tbNtf->Active(), readAtStart);
    const int added = f.addNtf(int(nsWaiting), 3);

    QSignalSpy reads(dm.tbNtf, &TDataSet::reset);
    TNtfView view(dm, f.iml);
    view.resize(900, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
    QCOMPARE(reads.count(), 1);
    QCOMPARE(view.dbgNtf->model()->rowCount(), 3);
    QCOMPARE(dm.tbNtf->RowValue(0, dm.tbNtf->FieldIndex(u"NtfID"_s)).toInt(), added);
}

// A queue that cannot be read when its view is made (another program renamed a column) is
// said in a message once the view shows, not shown as an empty queue alone.
void TestNtfView::unreadableQueueIsSaidWhenItsViewShows()
{
    Fixture f(u"unreadable"_s);
    f.addNtf(int(nsWaiting), 1);
    TDM dm(f.files);
    dm.ConnectDB();
    dm.OpenSharedDataSets(false);
    f.dm->DB->Execute(u"ALTER TABLE tbNtf RENAME COLUMN Recv TO Recv2;"_s);

    QString said;
    auto answer = schedtest::answerMessage(said, QMessageBox::Ok);
    TNtfView view(dm, f.iml);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(!said.isEmpty());
    QVERIFY2(said.startsWith(u"Не удалось прочитать очередь писем:\n"_s), qPrintable(said));
    QVERIFY(!dm.tbNtf->Active());
}

VISTEMAR_TEST_MAIN(TestNtfView, QApplication)
#include "tst_ntfview.moc"
