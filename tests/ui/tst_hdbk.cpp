// The handbook on a small real table and on the masters: configuration, confirming and
// cancelling, adding, deleting, the quick search, the icon column and the export.

#include "TestEnv.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "data/Connection.h"
#include "data/DataSet.h"
#include "data/FieldColumnsModel.h"
#include "data/Schema.h"
#include "data/frm_DM.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_HdBk.h"
#include "ui/frm_Main.h"
#include "ui/mcgrid.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QHeaderView>
#include <QImageWriter>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

using namespace vistemar;

namespace {

// Runs `action` on the next modal window other than `except` as soon as it is open.
void onNextModal(std::function<void(QWidget*)> action, QWidget* except = nullptr)
{
    // The timer has no parent and lives on after this call returns. It polls every 10 ms, so the
    // action can run inside the blocking modal loop that the caller opens later.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action, except] {
        QWidget* w = QApplication::activeModalWidget();
        // Ticks are skipped while no modal window is up, while the top modal is `except`, or while
        // it is not yet visible. Because of `except`, a box raised above an open handbook is
        // waited for, and the handbook itself is not taken a second time.
        if (!w || w == except || !w->isVisible())
            return;
        // The timer is stopped and queued for deletion before the action runs, so each call fires
        // once. If `action` starts a nested event loop (for example by clicking a button that
        // opens another box), it cannot run again from a later tick.
        timer->stop();
        timer->deleteLater();
        action(w);
    });
    timer->start();
}

// Answers the next message box with `button` and keeps its text.
void answerNextBox(QString* text, QMessageBox::StandardButton button, QWidget* except)
{
    // Passing `except` makes this wait for a box raised above that window instead of acting on the
    // window itself.
    onNextModal(
        [text, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // On failure QVERIFY returns from the lambda, which leaves the wrong window open and
            // `*text` unchanged.
            QVERIFY(box);
            *text = box->text();
            // Clicking the chosen standard button closes the box. This ends its exec and hands
            // control back to the code that opened it.
            box->button(button)->click();
        },
        except);
}

// Key presses that type the text (Cyrillic too, which QTest::keyClicks cannot).
void typeText(QWidget* w, const QString& text)
{
    // Each character is sent as a click. The key code is a space key or the character's upper-case
    // code point, and the character itself is the event text, so widgets that read either one see
    // the typing.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w,
                            c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key(c.toUpper().unicode()),
                            QString(c), Qt::NoModifier);
}

// Types into the grid's current cell as a user does: the first key opens the editor.
void typeInGrid(THdBkGrid* grid, const QString& text)
{
    // The first character goes to the grid, because that key is what opens the cell editor. The
    // rest must go to that editor widget, not to the grid.
    typeText(grid, text.left(1));
    // The open editor is the index widget of the current cell. If the first key opened none,
    // QVERIFY fails here.
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    QVERIFY(editor);
    typeText(editor, text.mid(1));
}

// After a failed check inside a showing: the window goes, whatever state it is in.
void closeAnyway(TfrmHdBk& form)
{
    // If the checks already closed the window, there is nothing left to do.
    if (!form.isVisible())
        return;
    // If the window is still open after one reject and still holds a dataset, the pending change
    // is cancelled and reject is tried again. This way a failed check inside the action cannot
    // leave the modal loop hanging.
    form.reject();
    if (form.isVisible() && form.DataSet()) {
        form.DataSet()->Cancel();
        form.reject();
    }
}

// Gives the first column of the first result row, or a null QVariant when the query yields no row.
QVariant scalar(TConnection& c, const QString& sql)
{
    QSqlQuery q = c.Execute(sql);
    return q.next() ? q.value(0) : QVariant();
}

// A 16 x 16 (or other size) icon file of one colour.
QString iconFile(const QString& name, QSize size, QColor color)
{
    // A single flat colour lets later pixel checks compare exact colours. If the ICO writer fails,
    // the whole run stops with qFatal instead of failing one check.
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    // The file goes into the directory that NewCaseDir returns for `name`, so each case name gets
    // its own icon file.
    const QString path = test::NewCaseDir(name) + QStringLiteral("/icon.ico");
    QImageWriter writer(path, "ICO");
    if (!writer.write(img))
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(writer.errorString()));
    return path;
}

// A small table of its own: a name, a code and an icon per row.
struct ItemTable
{
    // The connection is owned by the table object and must outlive `ds`, which reads through it.
    TConnection db;
    std::unique_ptr<TDataSet> ds;

    explicit ItemTable(const QString& name, const QStringList& names = {})
    {
        // A fresh SQLite file for each case name. The Icon BLOB column exists only for the icon
        // tests.
        db.CreateSQLite(test::NewCaseDir(name) + QStringLiteral("/items.db"));
        db.Execute(QStringLiteral("CREATE TABLE tbItem (ItemID INTEGER PRIMARY KEY "
                                  "AUTOINCREMENT, ItemNm VARCHAR(255), Code INTEGER, Icon BLOB);"));
        // Codes count up from 10 in the order the names are given. For example, the second name
        // gets ItemID 2 and code 11. The confirm test expects 11, and the export test expects 10
        // and 11.
        int code = 10;
        for (const QString& n : names) {
            TParams p;
            p.Set(QStringLiteral("n"), n);
            p.Set(QStringLiteral("c"), code++);
            db.Execute(QStringLiteral("INSERT INTO tbItem (ItemNm, Code) VALUES (:n, :c);"), p);
        }
        // The dataset reads every row ordered by ItemID, so dataset record N (counted from 1)
        // matches grid row N-1. It is opened at once so the handbook has rows to show.
        ds = std::make_unique<TDataSet>(&db, QStringLiteral("tbItem"));
        ds->SetSQL({QStringLiteral("SELECT * FROM tbItem ORDER BY ItemID;")});
        ds->SetFields({{QStringLiteral("ItemID"), TFieldType::Integer, true},
                       {QStringLiteral("ItemNm"), TFieldType::Text},
                       {QStringLiteral("Code"), TFieldType::Integer},
                       {QStringLiteral("Icon"), TFieldType::Blob}});
        // The update table and its key field ItemID are where the grid's inserts, edits and
        // deletes are expected to land. The database checks in the tests read them back from
        // there.
        ds->SetUpdateTable(QStringLiteral("tbItem"), QStringLiteral("ItemID"));
        ds->Open();
    }

    // Configures the form without showing it: columns Имя and Код, an optional result field, an
    // optional icon field and the export switch. Callers must call Disconnect themselves
    // afterwards.
    void configure(TfrmHdBk& form, const QString& result = {}, const QString& icon = {},
                   bool exportAllowed = false)
    {
        form.Configure(*ds, {QStringLiteral("ItemNm"), QStringLiteral("Code")},
                       {QStringLiteral("Имя"), QStringLiteral("Код")}, QStringLiteral("Справочник"),
                       QStringLiteral("ItemID"), result, icon, exportAllowed);
    }

    QVariant show(TfrmHdBk& form, const QString& result, std::function<void()> action)
    {
        // The action is queued before ShowHandbook, which blocks in its modal loop. When the form
        // appears, the action runs and closeAnyway then makes sure the loop ends even after a
        // failed check.
        onNextModal([&form, action](QWidget*) {
            action();
            closeAnyway(form);
        });
        // Returns whatever ShowHandbook returns for `result`. Unlike configure, this always passes
        // no icon field and export off.
        return ShowHandbook(form, *ds, {QStringLiteral("ItemNm"), QStringLiteral("Code")},
                            {QStringLiteral("Имя"), QStringLiteral("Код")},
                            QStringLiteral("Справочник"), QStringLiteral("ItemID"), result,
                            QString(), false);
    }
};

// Gives an empty string when Qt offers no accessibility interface for the widget.
QString accessibleName(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

} // namespace

class TestHdBk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void configuration_data();
    void configuration();
    void confirmingAndCancelling_data();
    void confirmingAndCancelling();
    void deleteOnAnEmptyTableAsksAndDoesNothing();
    void newRowTakesTypingAndIsPostedOnClose();
    void gridKeysAddAndDelete_data();
    void gridKeysAddAndDelete();
    void deleteAsksAboutAnUnsavedEdit_data();
    void deleteAsksAboutAnUnsavedEdit();
    void quickSearchMovesTheCurrentRecord();
    void iconColumn();
    void exportWritesTheShownColumns();
    void mastersHandbook();
};

void TestHdBk::configuration_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("exportAllowed");
    const QStringList two = {QStringLiteral("ItemNm"), QStringLiteral("Code")};
    // With two fields and no result field, the form only browses. With a result field it chooses.
    // With no fields at all, it checks that the quick search is hidden.
    QTest::newRow("browse") << two << QString() << false;
    QTest::newRow("choice with export") << two << QStringLiteral("ItemID") << true;
    QTest::newRow("no fields") << QStringList() << QString() << false;
}

void TestHdBk::configuration()
{
    QFETCH(QStringList, fields);
    QFETCH(QString, result);
    QFETCH(bool, exportAllowed);
    ItemTable t(QStringLiteral("configuration"), {QStringLiteral("Альфа")});
    TfrmHdBk form;
    QStringList titles;
    // Titles follow the fields one to one, so `titles` is empty whenever `fields` is.
    for (const QString& f : fields)
        titles << (f == QLatin1String("Code") ? QStringLiteral("Код") : QStringLiteral("Имя"));
    // The same form is configured twice, with Disconnect in between. This shows that a second
    // Configure replaces the columns and the search menu rather than adding to them.
    for (int round = 0; round < 2; ++round) { // a second configuration starts afresh
        form.Configure(*t.ds, fields, titles, QStringLiteral("Справочник товаров"),
                       QStringLiteral("ItemID"), result, QString(), exportAllowed);
        QCOMPARE(form.windowTitle(), QStringLiteral("Справочник товаров"));
        QCOMPARE(form.dbg->model()->columnCount(), fields.size());
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(form.dbg->model()->headerData(i, Qt::Horizontal).toString(), titles.at(i));
        // The OK/Cancel panel appears only when a result field makes the handbook a chooser.
        QCOMPARE(form.pnlBtn->isHidden(), result.isEmpty());
        QCOMPARE(form.btExportAction->isVisible(), exportAllowed);
        QCOMPARE(form.tbSpr3->isVisible(), exportAllowed);
        // The search menu holds one action per shown field.
        QCOMPARE(form.pmFind->actions().size(), fields.size());
        QCOMPARE(form.lbFind->isHidden(), fields.isEmpty());
        QCOMPARE(form.lcbHdBkFind->isHidden(), fields.isEmpty());
        if (!fields.isEmpty()) {
            QCOMPARE(form.pmFind->actions().at(0)->text(), titles.at(0));
            // The label names the first column. The doubled space is part of the expected text.
            QCOMPARE(form.lbFind->text(), QStringLiteral("Быстрый поиск по  <Имя>"));
            // The table has one row, so the quick search list holds one value.
            QCOMPARE(form.lcbHdBkFind->count(), 1);
        }
        form.Disconnect();
    }

    // Every control a user reaches has a name for screen readers.
    t.configure(form, result, QString(), true);
    QCOMPARE(accessibleName(form.btAdd), QStringLiteral("Добавить запись"));
    QCOMPARE(accessibleName(form.btDel), QStringLiteral("Удалить запись"));
    QCOMPARE(accessibleName(form.btExport), QStringLiteral("Выгрузка данных в файл..."));
    QCOMPARE(accessibleName(form.lcbHdBkFind), QStringLiteral("Быстрый поиск по  <Имя>"));
    // These controls have no fixed expected name, but each must have some name. The object name
    // identifies any widget that fails.
    for (QWidget* w :
         std::initializer_list<QWidget*>{&form, form.dbg, form.btOk, form.btCancel, form.lbFind})
        QVERIFY2(!accessibleName(w).isEmpty(), qPrintable(w->objectName()));
    form.Disconnect();
}

void TestHdBk::confirmingAndCancelling_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("chosen");
    // The first three rows confirm and the last three cancel. Only confirming may return the
    // chosen row's value.
    QTest::newRow("OK") << QStringLiteral("ok") << true;
    QTest::newRow("double click") << QStringLiteral("dblclick") << true;
    QTest::newRow("Return") << QStringLiteral("return") << true;
    QTest::newRow("Cancel") << QStringLiteral("cancel") << false;
    QTest::newRow("close box") << QStringLiteral("close") << false;
    QTest::newRow("Escape") << QStringLiteral("escape") << false;
}

// With a result field the handbook returns the confirmed row's value; otherwise 0.
void TestHdBk::confirmingAndCancelling()
{
    QFETCH(QString, how);
    QFETCH(bool, chosen);
    ItemTable t(QStringLiteral("confirm"),
                {QStringLiteral("Альфа"), QStringLiteral("Бета"), QStringLiteral("Гамма")});
    TfrmHdBk form;
    // Code is the result field, so confirming returns the Code of the current record.
    const QVariant result = t.show(form, QStringLiteral("Code"), [&] {
        const QModelIndex second = form.dbg->model()->index(1, 0);
        // Grid row 1 is dataset record 2, because RecNo counts from 1; its code is 11.
        form.dbg->setCurrentIndex(second);
        QCOMPARE(t.ds->RecNo(), 2);
        if (how == QLatin1String("ok")) {
            form.btOk->click();
        } else if (how == QLatin1String("dblclick")) {
            const QPoint at = form.dbg->visualRect(second).center();
            // A single click comes before the double click, as it does from a real mouse.
            QTest::mouseClick(form.dbg->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(form.dbg->viewport(), Qt::LeftButton, {}, at);
        } else if (how == QLatin1String("return")) {
            QTest::keyClick(form.dbg, Qt::Key_Return);
        } else if (how == QLatin1String("cancel")) {
            form.btCancel->click();
        } else if (how == QLatin1String("close")) {
            form.close();
        } else {
            QTest::keyClick(form.dbg, Qt::Key_Escape);
        }
    });
    // Confirming gives record 2's code, 11. Every cancel gives 0, not a null value.
    QCOMPARE(result, chosen ? QVariant(11) : QVariant(0));
    QVERIFY(!form.DataSet()); // the grid has let go of the dataset
}

void TestHdBk::deleteOnAnEmptyTableAsksAndDoesNothing()
{
    ItemTable t(QStringLiteral("deleteEmpty"));
    TfrmHdBk form;
    QString asked;
    t.show(form, QString(), [&] {
        // The answer is queued before the click, because the click blocks in the box's own loop.
        // `&form` keeps the timer from taking the handbook itself.
        answerNextBox(&asked, QMessageBox::Yes, &form);
        form.btDel->click();
        form.close();
    });
    QCOMPARE(asked, QStringLiteral("Удалить запись?"));
    // A Yes on an empty table still deletes nothing and raises no error box.
    QCOMPARE(t.ds->RecordCount(), 0);
}

// After "Добавить запись" typing goes into the new row's first cell, and Return ends the
// cell's edit and stores the row. An edit left open in a cell is stored on closing.
void TestHdBk::newRowTakesTypingAndIsPostedOnClose()
{
    ItemTable t(QStringLiteral("addRow"), {QStringLiteral("Альфа")});
    TfrmHdBk form;
    t.show(form, QString(), [&] {
        form.btAdd->click();
        // The Add button puts the dataset into Insert before any typing.
        QCOMPARE(t.ds->State(), TDataSetState::Insert);
        typeInGrid(form.dbg, QStringLiteral("Новая запись"));
        // Return is sent to the cell editor. Ending that edit is what posts the new row.
        QTest::keyClick(form.dbg->indexWidget(form.dbg->currentIndex()), Qt::Key_Return);
        // The editor may close only after the key event returns, so the check is retried until it
        // does.
        QTRY_VERIFY(!form.dbg->IsEditing());
        QCOMPARE(t.ds->State(), TDataSetState::Browse);
        // Only one row existed before, so AUTOINCREMENT gives the new row ItemID 2.
        QCOMPARE(
            scalar(t.db, QStringLiteral("SELECT ItemNm FROM tbItem WHERE ItemID = 2;")).toString(),
            QStringLiteral("Новая запись"));
        // The second cell: typed but not ended when the window closes.
        form.dbg->setCurrentIndex(form.dbg->model()->index(form.dbg->currentIndex().row(), 1));
        // Record 2's code is typed into the second column and left unended.
        typeInGrid(form.dbg, QStringLiteral("42"));
        form.close();
    });
    // The name was stored by Return and the code by closing, so the row reads name/42.
    QCOMPARE(t.ds->State(), TDataSetState::Browse);
    QCOMPARE(scalar(t.db, QStringLiteral("SELECT ItemNm || '/' || Code FROM tbItem "
                                         "WHERE ItemID = 2;"))
                 .toString(),
             QStringLiteral("Новая запись/42"));

    // An untouched new row is dropped on closing.
    t.show(form, QString(), [&] {
        // A new row with nothing typed into it is dropped, so the count stays at the earlier 2.
        form.btAdd->click();
        form.close();
    });
    QCOMPARE(scalar(t.db, QStringLiteral("SELECT Count(*) FROM tbItem;")).toInt(), 2);
}

void TestHdBk::gridKeysAddAndDelete_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("inSearch"); // the focus in the quick search box, as on opening
    QTest::addColumn<int>("rowsAfter");
    // The table starts with two rows. Insert leads to 3 rows, Ctrl+Delete answered Yes leads to 1,
    // and a bare Delete leaves 2.
    QTest::newRow("Insert adds a row") << int(Qt::Key_Insert) << int(Qt::NoModifier) << false << 3;
    QTest::newRow("Insert in the quick search adds a row")
        << int(Qt::Key_Insert) << int(Qt::NoModifier) << true << 3;
    QTest::newRow("Ctrl+Delete deletes after asking")
        << int(Qt::Key_Delete) << int(Qt::ControlModifier) << false << 1;
    QTest::newRow("Delete alone deletes nothing")
        << int(Qt::Key_Delete) << int(Qt::NoModifier) << false << 2;
}

// The keys: Insert starts a new row that takes typing wherever the focus is, Ctrl+Delete in
// the grid deletes the current record after the same question as the tool button.
void TestHdBk::gridKeysAddAndDelete()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, inSearch);
    QFETCH(int, rowsAfter);
    ItemTable t(QStringLiteral("gridKeys"), {QStringLiteral("Альфа"), QStringLiteral("Бета")});
    TfrmHdBk form;
    QString asked;
    t.show(form, QString(), [&] {
        // The quick search box is where the focus sits on opening. The Insert row from there shows
        // that the shortcut belongs to the window, not to the grid.
        QWidget* target = inSearch ? static_cast<QWidget*>(form.lcbHdBkFind->lineEdit())
                                   : static_cast<QWidget*>(form.dbg);
        // A shortcut of the window needs the window active (there may be no window manager
        // to make it so).
        form.activateWindow();
        // A window shortcut fires only in the active window. Without a window manager, nothing
        // activates it unless the test does.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        target->setFocus();
        // Only Ctrl+Delete raises a question, so only then is an answer queued.
        if (key == Qt::Key_Delete && modifiers == Qt::ControlModifier)
            answerNextBox(&asked, QMessageBox::Yes, &form);
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Waits until any box has closed and the handbook is again the top modal window.
        QTRY_VERIFY(QApplication::activeModalWidget() == &form);
        if (key == Qt::Key_Insert) {
            QCOMPARE(t.ds->State(), TDataSetState::Insert);
            // The new row then takes the typed name, as it does after the Add button.
            typeInGrid(form.dbg, QStringLiteral("Гамма"));
            QTest::keyClick(form.dbg->indexWidget(form.dbg->currentIndex()), Qt::Key_Return);
        }
        form.close();
    });
    // The question names the current record, the first one, which is Альфа.
    QCOMPARE(asked, key == Qt::Key_Delete && modifiers == Qt::ControlModifier
                        ? QStringLiteral("Удалить запись «Альфа»?")
                        : QString());
    QCOMPARE(scalar(t.db, QStringLiteral("SELECT Count(*) FROM tbItem;")).toInt(), rowsAfter);
    if (key == Qt::Key_Insert) {
        QCOMPARE(
            scalar(t.db, QStringLiteral("SELECT ItemNm FROM tbItem WHERE ItemID = 3;")).toString(),
            QStringLiteral("Гамма"));
        // The typed text went to the new row and none of it reached the quick search box.
        QVERIFY(form.lcbHdBkFind->currentText().isEmpty()); // nothing went into the search
    }
}

void TestHdBk::deleteAsksAboutAnUnsavedEdit_data()
{
    // The settle question is answered with one of Yes, No or Cancel. `deleteQuestion` is empty
    // when Cancel means no delete question is asked.
    QTest::addColumn<int>("answer"); // to "... не сохранены. Сохранить их?"
    QTest::addColumn<QString>("deleteQuestion");
    QTest::addColumn<QString>("stored"); // the first record's name afterwards
    QTest::newRow("store, then keep it")
        << int(QMessageBox::Yes) << QStringLiteral("Удалить запись «Гамма»?")
        << QStringLiteral("Гамма");
    QTest::newRow("discard, then keep it")
        << int(QMessageBox::No) << QStringLiteral("Удалить запись «Альфа»?")
        << QStringLiteral("Альфа");
    QTest::newRow("cancel: no delete, the edit stays")
        << int(QMessageBox::Cancel) << QString() << QStringLiteral("Альфа");
}

// Ctrl+Delete on a record with an unsaved change asks to store or discard it first, never
// silently; the delete question then names the record as stored.
void TestHdBk::deleteAsksAboutAnUnsavedEdit()
{
    QFETCH(int, answer);
    QFETCH(QString, deleteQuestion);
    QFETCH(QString, stored);
    ItemTable t(QStringLiteral("unsaved"), {QStringLiteral("Альфа"), QStringLiteral("Бета")});
    TfrmHdBk form;
    QString settle;
    QString asked;
    t.show(form, QString(), [&] {
        form.dbg->setFocus();
        // The first cell of record 1 is overwritten from Альфа to Гамма.
        typeInGrid(form.dbg, QStringLiteral("Гамма"));
        // Ending the cell edit does not post it, so the dataset is left in Edit with an unsaved
        // change.
        form.dbg->EndCellEdit();
        QCOMPARE(t.ds->State(), TDataSetState::Edit);
        onNextModal(
            [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                QVERIFY(box);
                settle = box->text();
                // Cancel is the default button, so pressing Enter on the box neither stores nor
                // discards.
                QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()),
                         box->button(QMessageBox::Cancel));
                // After Yes or No the delete question follows. It is answered No, so no row is
                // ever deleted in this test.
                if (answer != QMessageBox::Cancel)
                    answerNextBox(&asked, QMessageBox::No, &form);
                box->button(QMessageBox::StandardButton(answer))->click();
            },
            &form);
        QTest::keyClick(form.dbg, Qt::Key_Delete, Qt::ControlModifier);
        QTRY_VERIFY(QApplication::activeModalWidget() == &form);
        // Yes stores Гамма before the delete question. No reverts to Альфа. Cancel writes nothing.
        QCOMPARE(
            scalar(t.db, QStringLiteral("SELECT ItemNm FROM tbItem WHERE ItemID = 1;")).toString(),
            stored);
        // Only Cancel leaves the edit open. Both Yes and No settle it to Browse.
        QCOMPARE(t.ds->State(),
                 answer == QMessageBox::Cancel ? TDataSetState::Edit : TDataSetState::Browse);
        // The edit kept by Cancel is dropped, so closing the window does not store it.
        t.ds->Cancel();
        form.close();
    });
    QCOMPARE(settle, QStringLiteral("Изменения записи «Гамма» не сохранены. Сохранить их?"));
    QCOMPARE(asked, deleteQuestion);
    // Two rows remain in every case, since the delete is never confirmed.
    QCOMPARE(scalar(t.db, QStringLiteral("SELECT Count(*) FROM tbItem;")).toInt(), 2);
}

void TestHdBk::quickSearchMovesTheCurrentRecord()
{
    ItemTable t(QStringLiteral("search"),
                {QStringLiteral("Иванова Анна"), QStringLiteral("Петров Сергей"),
                 QStringLiteral("Смирнова Ольга")});
    TfrmHdBk form;
    t.show(form, QString(), [&] {
        QCOMPARE(t.ds->RecNo(), 1);
        // Type-ahead offers the names that hold the typed part.
        QCompleter* completer = form.lcbHdBkFind->completer();
        // "ова" occurs inside Иванова and Смирнова but not in Петров. The count of 2 therefore
        // shows that matches are found anywhere in the text, not only at its start.
        completer->setCompletionPrefix(QStringLiteral("ова"));
        QCOMPARE(completer->completionCount(), 2);

        QLineEdit* edit = form.lcbHdBkFind->lineEdit();
        edit->setText(QStringLiteral("Смирнова Ольга"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Confirming the third name moves the dataset to record 3, which is grid row 2.
        QCOMPARE(t.ds->RecNo(), 3);
        QCOMPARE(form.dbg->currentIndex().row(), 2);

        // The second column via the menu: the label names it, the list holds its values.
        form.pmFind->actions().at(1)->trigger();
        QCOMPARE(form.lbFind->text(), QStringLiteral("Быстрый поиск по  <Код>"));
        // Codes 10, 11 and 12 fill the list, so item 1 is 11.
        QCOMPARE(form.lcbHdBkFind->itemText(1), QStringLiteral("11"));
        form.lcbHdBkFind->setCurrentIndex(1);
        // QComboBox emits activated only for user picks, not for setCurrentIndex, so the test
        // emits it here by hand.
        Q_EMIT form.lcbHdBkFind->activated(1);
        // Picking code 11 moves the dataset to record 2.
        QCOMPARE(t.ds->RecNo(), 2);
        form.close();
    });
}

// Icons are stored from 16 x 16 files only, drawn in the icon column wherever it is moved.
void TestHdBk::iconColumn()
{
    ItemTable t(QStringLiteral("icons"), {QStringLiteral("Альфа"), QStringLiteral("Бета")});
    TfrmHdBk form;
    t.configure(form, QString(), QStringLiteral("Icon"));
    const int iconColumn = form.IconColumn();
    // The icon column comes after the two shown data columns. HdBkIconCol starts at the same
    // visual place.
    QCOMPARE(iconColumn, 2);
    QCOMPARE(form.HdBkIconCol, 2);

    // The icon file is loaded into the current record, which is set here to record 2.
    t.ds->SetRecNo(2);
    QVERIFY(form.LoadIconFile(iconFile(QStringLiteral("icon16"), {16, 16}, Qt::red)));
    QVERIFY(!scalar(t.db, QStringLiteral("SELECT Icon FROM tbItem WHERE ItemID = 2;"))
                 .toByteArray()
                 .isEmpty());

    QString warning;
    // No handbook is shown here, so no window is excluded. The box itself is the only modal
    // window.
    answerNextBox(&warning, QMessageBox::Ok, nullptr);
    // A 16x32 file is refused with a warning and writes nothing. Record 2 keeps its red icon.
    QVERIFY(!form.LoadIconFile(iconFile(QStringLiteral("icon1632"), {16, 32}, Qt::blue)));
    QCOMPARE(warning, QStringLiteral("Поддерживаются только иконки размером 16x16 пикселей."));
    QCOMPARE(QImage::fromData(scalar(t.db, QStringLiteral("SELECT Icon FROM tbItem "
                                                          "WHERE ItemID = 2;"))
                                  .toByteArray(),
                              "ICO")
                 .pixelColor(5, 5),
             QColor(Qt::red));

    // Drag the icon column two places to the front, then another column across it.
    QHeaderView* header = form.dbg->horizontalHeader();
    // Moving visual section 2 to the front puts the icon first, and HdBkIconCol follows it to 0.
    header->moveSection(2, 0);
    QCOMPARE(form.HdBkIconCol, 0);
    // This moves the Code column, which is now at visual 2, to the front. The order becomes Code,
    // icon, name, and the icon column shifts to 1.
    header->moveSection(2, 0);
    QCOMPARE(form.HdBkIconCol, 1);

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.dbg->viewport()->grab().toImage();
    // The model's logical icon column is used. visualRect places it wherever the header has moved
    // it.
    const QRect withIcon = form.dbg->visualRect(form.dbg->model()->index(1, iconColumn));
    const QRect without = form.dbg->visualRect(form.dbg->model()->index(0, iconColumn));
    QCOMPARE(header->visualIndex(iconColumn), 1);
    // Point (8, 8) lies inside a 16 x 16 icon drawn at the cell's corner. Only record 2 has an
    // icon.
    QCOMPARE(shot.pixelColor(withIcon.topLeft() + QPoint(8, 8)), QColor(Qt::red));
    QVERIFY(shot.pixelColor(without.topLeft() + QPoint(8, 8)) != QColor(Qt::red));
    form.hide();
    form.Disconnect();
}

// The export writes the shown data columns in their shown order as CSV.
void TestHdBk::exportWritesTheShownColumns()
{
    // One name holds a quote, a semicolon, a newline and a comma, to test CSV quoting.
    const QString tricky = QStringLiteral("Мастер \"Аня\"; 2-я\nстрока, ок");
    ItemTable t(QStringLiteral("export"), {tricky, QStringLiteral("Борис")});
    TfrmHdBk form;
    t.configure(form, QString(), QStringLiteral("Icon"), true);
    // After this move the visual order is Код then Имя, and the export must follow that order.
    form.dbg->horizontalHeader()->moveSection(1, 0); // Код before Имя
    const QString file = test::NewCaseDir(QStringLiteral("export")) + QStringLiteral("/out.csv");
    ExportGrid(*form.dbg, file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Expected output: the three leading bytes given, then the titles, CRLF after each row, and
    // the awkward field wrapped in quotes with its inner quotes doubled. The icon column is not
    // written.
    QCOMPARE(f.readAll(), QByteArray("\xEF\xBB\xBF") +
                              QStringLiteral("Код,Имя\r\n"
                                             "10,\"Мастер \"\"Аня\"\"; 2-я\nстрока, ок\"\r\n"
                                             "11,Борис\r\n")
                                  .toUtf8());
    form.Disconnect();
}

// The masters' handbook from the main window: a master with a coming work is not deleted
// and the box says why; a new master is stored and gets its row on the schedule.
void TestHdBk::mastersHandbook()
{
    // The clock is fixed to the day the demo data is built for, so the demo works count as today
    // or later.
    Clock::SetFixedNow(MakeDateTime(QDate(2026, 3, 2), QTime(12, 0)));
    TAppFiles files;
    files.DBFileName = test::NewCaseDir(QStringLiteral("masters")) + QStringLiteral("/V.mdb");
    {
        // The setup connection lives only in this block and ends before the data module opens the
        // same file.
        TConnection c;
        c.CreateSQLite(files.DBFileName);
        Schema::Create(c);
        Schema::AddDemoData(c, QDate(2026, 3, 2));
    }
    TDM dm(files);
    dm.ConnectDB();
    dm.OpenSharedDataSets();
    TDMUi ui(dm);
    TfrmMain main(dm, ui);
    // The form is parented to the main window. frmHdBk() must then return this same form, which
    // tbHBClick shows.
    auto* form = new TfrmHdBk(&main);
    QCOMPARE(frmHdBk(), form);
    // Counted before the test so the stored new master can be checked as one more.
    const int masters = dm.tbMstr->RecordCount();

    QString question;
    QString error;
    QString refusal;
    // Queued before tbHBClick, which opens the masters' handbook modally.
    onNextModal([&](QWidget*) {
        QCOMPARE(form->windowTitle(), QStringLiteral("Справочник мастеров"));
        QVERIFY(form->pnlBtn->isHidden());
        QVERIFY(!form->btExportAction->isVisible());
        QCOMPARE(form->lbFind->text(), QStringLiteral("Быстрый поиск по  <Мастер>"));
        QCOMPARE(form->dbg->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Мастер"));

        // Every demo master works today: the delete is refused with the reason.
        onNextModal(
            [&](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                QVERIFY(box);
                question = box->text();
                // The refusal box appears after Yes, above the handbook. It is therefore queued
                // before the click, with the form excluded.
                answerNextBox(&error, QMessageBox::Ok, form);
                box->button(QMessageBox::Yes)->click();
            },
            form);
        form->btDel->click();

        // A blank name is refused by Return; the row stays to mend.
        form->btAdd->click();
        // A name of spaces only counts as blank.
        typeInGrid(form->dbg, QStringLiteral("  "));
        answerNextBox(&refusal, QMessageBox::Ok, form);
        QTest::keyClick(form->dbg->indexWidget(form->dbg->currentIndex()), Qt::Key_Return);
        QTRY_VERIFY(!form->dbg->IsEditing());
        QVERIFY(form->isVisible());
        // The refusal keeps the window open and the row still in Insert, so the same row can be
        // typed into again.
        QCOMPARE(dm.tbMstr->State(), TDataSetState::Insert);

        typeInGrid(form->dbg, QStringLiteral("Новиков Олег"));
        QTest::keyClick(form->dbg->indexWidget(form->dbg->currentIndex()), Qt::Key_Return);
        QTRY_VERIFY(!form->dbg->IsEditing());
        // Escape closes the handbook after the valid row was posted. closeAnyway covers the case
        // where it stays open.
        QTest::keyClick(form, Qt::Key_Escape);
        closeAnyway(*form);
    });
    main.tbHBClick();

    QCOMPARE(question, QStringLiteral("Удалить мастера «Иванова Анна»?"));
    // Plainly: who, why, and what to do.
    QVERIFY2(error.contains(QStringLiteral("Мастера «Иванова Анна» нельзя удалить")),
             qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("сегодня или позже")), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("Перенесите их")), qPrintable(error));
    QVERIFY2(!error.contains(QStringLiteral("Драйвер")), qPrintable(error));
    QVERIFY2(refusal.contains(QStringLiteral("не может быть пустым")), qPrintable(refusal));
    QCOMPARE(dm.tbMstr->RecordCount(), masters + 1);
    // The schedule grid has two rows before the master rows, so it shows masters + 1 + 2 rows.
    QCOMPARE(main.Grid->RowCount(), masters + 1 + 2);
    bool shown = false;
    // The search starts at row 2 to skip the two leading rows.
    for (int r = 2; r < main.Grid->RowCount(); ++r)
        shown = shown || main.Grid->Cells(0, r) == QStringLiteral("Новиков Олег");
    QVERIFY(shown);
    QCOMPARE(scalar(*dm.DB, QStringLiteral("SELECT Count(*) FROM tbMstr "
                                           "WHERE MstrNm = 'Новиков Олег';"))
                 .toInt(),
             1);
    // The fixed clock is cleared so later cases read real time.
    Clock::ClearFixedNow();
}

VISTEMAR_TEST_MAIN(TestHdBk, QApplication)
#include "tst_hdbk.moc"
