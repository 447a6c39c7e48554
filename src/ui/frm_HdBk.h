#pragma once

#include <QDialog>
#include <QLabel>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <functional>

class QComboBox;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;

namespace vistemar {

class TDataSet;
class TDataSetModel;
class TFieldColumnsModel;

// The handbook's grid: a table view whose cell editor can be ended from outside, whose
// button cells (the icon column) answer a click on their button or Ctrl+Return, which asks
// for storing the current record with Return (also when Return ends a cell's edit) and for
// deleting it with Ctrl+Delete.
class THdBkGrid : public QTableView
{
    Q_OBJECT

public:
    using QTableView::QTableView;

    // Ends the cell edit in progress, keeping what was typed.
    void EndCellEdit();
    bool IsEditing() const { return state() == EditingState; }

Q_SIGNALS:
    void editButtonClicked(const QModelIndex& index);
    void storeRequested();
    void deleteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
};

// A label that acts as a link: underlined, the link colour, a hand cursor; a click, Space
// or Return on it emits clicked().
class TLinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TLinkLabel(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// A command of the caller's own on the handbook's tool bar, for the current record (the
// masters' "График работы..."): a text button that runs the action once the current record
// is stored. No command when the text is empty.
struct THdBkCommand
{
    QString text;
    std::function<void()> action;
};

// The handbook: a modal editor of one reference table shown as an editable grid, with a
// quick search and, when the caller wants a choice, OK and Cancel. One instance lives for
// the whole program; ShowHandbook configures it for each showing. The grid edits the
// caller's dataset directly, row by row as in a spreadsheet: Return, leaving a row or
// closing the window posts its change. Insert starts a new record wherever the focus is.
class TfrmHdBk : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmHdBk(QWidget* parent = nullptr);
    ~TfrmHdBk() override;

    QToolBar* ToolBar1;
    QToolButton* btAdd;
    QAction* tbSpr1;
    QToolButton* btDel;
    QAction* tbSpr2;
    QToolButton* btHdBkCmd;   // the caller's command
    QAction* btHdBkCmdAction; // its place on the tool bar (its visibility)
    QAction* tbSprCmd;
    QToolButton* btExport;
    QAction* btExportAction; // the tool bar's place of btExport (its visibility)
    QAction* tbSpr3;
    QWidget* pnlFind;
    TLinkLabel* lbFind;
    QLabel* lbFind1;
    QComboBox* lcbHdBkFind;
    THdBkGrid* dbg;
    QWidget* pnlBtn;
    QPushButton* btOk;
    QPushButton* btCancel;
    QMenu* pmFind;

    // Handbook state of the current configuration.
    QStringList HdBkFields;
    QString HdBkIdField;
    QString HdBkResultField;
    QString HdBkIconField;
    int HdBkIconCol = -1; // the icon column's place among the grid's columns as shown
    bool HdBkChosen = false;
    QString HdBkRecordName; // what a record is, as the questions name it ("мастера")

    // ShowHandbook, steps before showing: columns, quick search, icon column, caption,
    // export. Throws EDatabaseError for an unknown field name.
    void Configure(TDataSet& dataSet, const QStringList& fields, const QStringList& titles,
                   const QString& caption, const QString& idField, const QString& resultField,
                   const QString& iconField, bool exportAllowed,
                   const QString& recordName = QString(), const THdBkCommand& command = {});
    // The result of the last showing: the result field of the current record when a record
    // was confirmed, otherwise 0.
    QVariant Result() const;
    // Ends the configuration: the grid and the search let go of the dataset.
    void Disconnect();

    TDataSet* DataSet() const { return m_dataSet; }
    TFieldColumnsModel* GridModel() const { return m_model; }
    // The logical column of the icon column, -1 when there is none.
    int IconColumn() const { return m_iconLogical; }

    // Loads a 16 x 16 icon file into the icon field of the current record; any other file
    // gets the warning and changes nothing. False when refused.
    bool LoadIconFile(const QString& fileName);

    // The delete question for the current record: "Удалить мастера «Анна»?" (the record's
    // name: its first shown field; "запись" without a record name from the caller).
    QString DeleteQuestion() const;

    // Event handlers.
    void btAddClick();
    void btDelClick();
    // Return in the grid: posts the current record's change (an untouched new row stays).
    void StoreCurrent();
    void btOkClick();
    void btCancelClick();
    void dbgDblClick();
    void dbgEditButtonClick();
    void dbgColumnMoved(int logical, int oldVisual, int newVisual);
    void lbFindClick();
    void FindColumnClick(int item);
    void btExportClick();
    // The caller's command: stores a pending edit (a refusal is shown and nothing runs),
    // then runs it for the current record; nothing on an empty table.
    void btHdBkCmdClick();

    void done(int result) override;

private:
    // FormClose: posts a pending change (an untouched new row is dropped). False, with the
    // error shown, when the database refuses it; the window then stays open.
    bool FormClose();
    // Before a delete: a record with an unsaved change is stored or its change discarded,
    // as the user answers. False when nothing more is to be done (the answer was Cancel,
    // the store was refused, or a discarded new record was the one to delete).
    bool settlePendingEdit();
    // The current record's name for the questions (its first shown field).
    QString recordName() const;
    void dbgCurrentRowChanged(const QModelIndex& current);
    void lcbHdBkFindActivated(int row);
    void syncGridToDataSet();
    void showError(const QString& text);
    // Runs a change of the dataset with the grid following it afterwards; false, with
    // `failure` and the error shown, when it throws.
    bool changeDataSet(const std::function<void(TDataSet&)>& change,
                       const QString& failure = QString());

    std::function<void()> m_command;
    TDataSet* m_dataSet = nullptr;
    TFieldColumnsModel* m_model = nullptr;
    TDataSetModel* ds_lcb = nullptr;
    QMetaObject::Connection m_currentConnection;
    int m_iconLogical = -1;
    bool m_syncing = false;
};

// Configures the handbook for the dataset, shows it modally and returns the result field's
// value of the record the user confirmed, or the integer 0. The field names and the titles
// are lists of equal length; the dataset must be open.
// `recordName` says what a record is in the questions, in the accusative ("мастера").
QVariant ShowHandbook(TfrmHdBk& form, TDataSet& dataSet, const QStringList& fields,
                      const QStringList& titles, const QString& caption, const QString& idField,
                      const QString& resultField, const QString& iconField, bool exportAllowed,
                      const QString& recordName = QString(), const THdBkCommand& command = {});

// Writes the grid's shown data columns, in their shown order, as CSV with the column titles
// as the first line. Throws EFileError when the file cannot be written.
void ExportGrid(const QTableView& grid, const QString& fileName);

// The one handbook of the program, or nullptr when none exists.
TfrmHdBk* frmHdBk();

} // namespace vistemar
