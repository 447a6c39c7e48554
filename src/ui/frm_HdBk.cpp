// The handbook window TfrmHdBk: its controls, the configuration for a showing, the grid
// and the dataset kept on one row, adding, deleting, the icon column, and closing. Its
// grid and link label are in frm_HdBkGrid.cpp, the quick search in frm_HdBkSearch.cpp, the
// export in frm_HdBkExport.cpp.
#include "frm_HdBk.h"

#include "MessageDlg.h"
#include "core/Exceptions.h"
#include "core/Value.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "data/FieldColumnsModel.h"
#include "frm_HdBkImpl.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QImageWriter>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStandardItemModel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vistemar {

using namespace hdbk;

namespace {

// The handbook window that frmHdBk() returns; the constructor sets it, and the destructor clears
// it only while it still points at the window being destroyed.
TfrmHdBk*& instance()
{
    static TfrmHdBk* form = nullptr;
    return form;
}

constexpr int kIconSize = 16;

// The three tool-button pictures: add, delete, export.
QIcon toolIcon(int index)
{
    // Each picture is drawn in code on a transparent 16×16 pixmap.
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Index 0 gives the add picture and 1 the delete one; any other index gives the export
    // picture.
    switch (index) {
    case 0: // a green plus
        p.setPen(QPen(QColor(0x2e, 0x8b, 0x2e), 3, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        p.drawLine(QPointF(2.5, 8), QPointF(13.5, 8));
        break;
    case 1: // a red cross
        p.setPen(QPen(QColor(0xc0, 0x28, 0x28), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    default: // an arrow into a tray
        p.setPen(QPen(QColor(0x28, 0x50, 0xa0), 2));
        p.drawLine(QPointF(8, 1.5), QPointF(8, 10));
        p.drawLine(QPointF(4.5, 6.5), QPointF(8, 10));
        p.drawLine(QPointF(11.5, 6.5), QPointF(8, 10));
        p.drawPolyline(
            QPolygonF({QPointF(2, 10), QPointF(2, 14), QPointF(14, 14), QPointF(14, 10)}));
        break;
    }
    return QIcon(pm);
}

QToolButton* toolButton(QToolBar* bar, const QIcon& icon, const QString& name, const QString& text,
                        const QString& hint)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setText(text);
    b->setToolTip(hint);
    // The export button has no text, only a hint, so the hint becomes its accessible name.
    b->setAccessibleName(text.isEmpty() ? hint : text);
    b->setAutoRaise(true);
    return b;
}

// Ends a pending edit of the dataset: changes are posted, an untouched new row is dropped.
void endEdit(TDataSet& ds)
{
    // Only an Insert row with nothing typed into it is cancelled; in Browse state neither branch
    // runs and nothing happens.
    if (ds.State() == TDataSetState::Insert && !ds.Modified())
        ds.Cancel();
    else if (ds.State() == TDataSetState::Insert || ds.State() == TDataSetState::Edit)
        ds.Post();
}

} // namespace

// --- TfrmHdBk ---

TfrmHdBk::TfrmHdBk(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmHdBk"));
    setWindowTitle(QStringLiteral("Справочник"));
    setAccessibleName(windowTitle());
    resize(691, 537);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(kIconSize, kIconSize));
    ToolBar1->setAccessibleName(QStringLiteral("Панель инструментов"));
    layout->addWidget(ToolBar1);

    btAdd = toolButton(ToolBar1, toolIcon(0), QStringLiteral("btAdd"),
                       QStringLiteral("Добавить запись"), QStringLiteral("Добавить запись"));
    ToolBar1->addWidget(btAdd);
    tbSpr1 = ToolBar1->addSeparator();
    btDel = toolButton(ToolBar1, toolIcon(1), QStringLiteral("btDel"),
                       QStringLiteral("Удалить запись"), QStringLiteral("Удалить запись"));
    ToolBar1->addWidget(btDel);
    tbSpr2 = ToolBar1->addSeparator();
    // Its text comes from the THdBkCommand of each showing; it is kept with the QAction that
    // addWidget returns, because a widget on a tool bar is shown and hidden through that action.
    btHdBkCmd = toolButton(ToolBar1, QIcon(), QStringLiteral("btHdBkCmd"), QString(), QString());
    btHdBkCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btHdBkCmdAction = ToolBar1->addWidget(btHdBkCmd);
    tbSprCmd = ToolBar1->addSeparator();
    btExport = toolButton(ToolBar1, toolIcon(2), QStringLiteral("btExport"), QString(),
                          QStringLiteral("Выгрузка данных в файл..."));
    btExportAction = ToolBar1->addWidget(btExport);
    tbSpr3 = ToolBar1->addSeparator();

    pnlFind = new QWidget(ToolBar1);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    auto* findLayout = new QHBoxLayout(pnlFind);
    findLayout->setContentsMargins(4, 0, 0, 0);
    findLayout->setSpacing(0);
    lbFind = new TLinkLabel(pnlFind);
    lbFind->setObjectName(QStringLiteral("lbFind"));
    lbFind->setText(QStringLiteral("Быстрый поиск по"));
    lbFind1 = new QLabel(QStringLiteral(" : "), pnlFind);
    lbFind1->setObjectName(QStringLiteral("lbFind1"));
    lcbHdBkFind = new QComboBox(pnlFind);
    lcbHdBkFind->setObjectName(QStringLiteral("lcbHdBkFind"));
    // Editable so a search can be typed, while NoInsert keeps the typed text out of the list.
    lcbHdBkFind->setEditable(true);
    lcbHdBkFind->setInsertPolicy(QComboBox::NoInsert);
    lcbHdBkFind->setFixedWidth(250);
    lcbHdBkFind->setMaxVisibleItems(20);
    lbFind->setBuddy(lcbHdBkFind);
    findLayout->addWidget(lbFind);
    findLayout->addWidget(lbFind1);
    findLayout->addWidget(lcbHdBkFind);
    findLayout->addStretch();
    ToolBar1->addWidget(pnlFind);

    dbg = new THdBkGrid(this);
    dbg->setObjectName(QStringLiteral("dbg"));
    dbg->setSelectionBehavior(QAbstractItemView::SelectItems);
    dbg->setSelectionMode(QAbstractItemView::SingleSelection);
    dbg->setTabKeyNavigation(true);
    dbg->setAlternatingRowColors(false);
    dbg->horizontalHeader()->setSectionsMovable(true);
    dbg->horizontalHeader()->setHighlightSections(false);
    // Rows are the font height plus 6 pixels tall, and users cannot resize them.
    dbg->verticalHeader()->setDefaultSectionSize(dbg->fontMetrics().height() + 6);
    dbg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dbg->verticalHeader()->setFixedWidth(14); // the row indicator
    layout->addWidget(dbg, 1);

    pnlBtn = new QWidget(this);
    pnlBtn->setObjectName(QStringLiteral("pnlBtn"));
    pnlBtn->setFixedHeight(42);
    auto* btnLayout = new QHBoxLayout(pnlBtn);
    btnLayout->setContentsMargins(8, 6, 8, 6);
    btnLayout->addStretch();
    btOk = new QPushButton(QStringLiteral("OK"), pnlBtn);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setAccessibleName(btOk->text());
    btOk->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Отмена"), pnlBtn);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAccessibleName(btCancel->text());
    btnLayout->addWidget(btOk);
    btnLayout->addWidget(btCancel);
    layout->addWidget(pnlBtn);

    pmFind = new QMenu(this);
    pmFind->setObjectName(QStringLiteral("pmFind"));
    pmFind->addAction(QStringLiteral("Поиск по"))->setObjectName(QStringLiteral("N1"));

    // Tab follows the layout: the quick search on the tool bar, the grid, the buttons.
    setTabOrder(lbFind, lcbHdBkFind);
    setTabOrder(lcbHdBkFind, dbg);
    setTabOrder(dbg, btOk);
    setTabOrder(btOk, btCancel);

    connect(btAdd, &QToolButton::clicked, this, &TfrmHdBk::btAddClick);
    connect(btDel, &QToolButton::clicked, this, &TfrmHdBk::btDelClick);
    connect(btExport, &QToolButton::clicked, this, &TfrmHdBk::btExportClick);
    connect(btHdBkCmd, &QToolButton::clicked, this, &TfrmHdBk::btHdBkCmdClick);
    connect(btOk, &QPushButton::clicked, this, &TfrmHdBk::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &TfrmHdBk::btCancelClick);
    connect(lbFind, &TLinkLabel::clicked, this, &TfrmHdBk::lbFindClick);
    connect(dbg, &QAbstractItemView::doubleClicked, this, &TfrmHdBk::dbgDblClick);
    connect(dbg, &THdBkGrid::editButtonClicked, this, &TfrmHdBk::dbgEditButtonClick);
    connect(dbg, &THdBkGrid::storeRequested, this, &TfrmHdBk::StoreCurrent);
    connect(dbg, &THdBkGrid::deleteRequested, this, &TfrmHdBk::btDelClick);
    // Insert starts a new record wherever the focus is: in the quick search too, so the
    // name typed next goes into the new record, not into the search.
    auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), this);
    // Fires while the focus is anywhere inside this dialog, not only on the dialog itself.
    insert->setContext(Qt::WidgetWithChildrenShortcut);
    connect(insert, &QShortcut::activated, this, &TfrmHdBk::btAddClick);
    connect(dbg->horizontalHeader(), &QHeaderView::sectionMoved, this, &TfrmHdBk::dbgColumnMoved);
    connect(lcbHdBkFind, &QComboBox::activated, this, &TfrmHdBk::lcbHdBkFindActivated);

    // A handbook window made later replaces an earlier one as the instance.
    instance() = this;
}

TfrmHdBk::~TfrmHdBk()
{
    // Frees the model, the selection model and the icon delegate while the grid still exists.
    Disconnect();
    if (instance() == this)
        instance() = nullptr;
}

TfrmHdBk* frmHdBk()
{
    return instance();
}

void TfrmHdBk::Configure(TDataSet& dataSet, const QStringList& fields, const QStringList& titles,
                         const QString& caption, const QString& idField, const QString& resultField,
                         const QString& iconField, bool exportAllowed, const QString& recordName,
                         const THdBkCommand& command)
{
    // Drops the model, delegate and connection of any previous showing, so the form can be reused
    // for another dataset.
    Disconnect();
    HdBkRecordName = recordName;
    // Reset for each showing; -1 means there is no icon column until one is added below.
    HdBkIconCol = -1;
    HdBkIconField = iconField;
    HdBkChosen = false;
    HdBkIdField = idField;
    HdBkFields = fields;
    HdBkResultField = resultField;

    pmFind->clear();
    lcbHdBkFind->hide();
    lbFind1->hide();
    lbFind->hide();
    // OK and Cancel are shown only when the window returns a chosen value.
    pnlBtn->setVisible(!resultField.isEmpty());

    // Columns: one per field, then the icon column.
    m_dataSet = &dataSet;
    // The grid's columns follow fields, while the search menu follows titles, one action per title
    // carrying its index.
    m_model = new TFieldColumnsModel(&dataSet, fields, titles, this);
    for (int i = 0; i < titles.size(); ++i) {
        QAction* item = pmFind->addAction(titles.at(i));
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { FindColumnClick(i); });
    }
    m_iconLogical = -1;
    if (!iconField.isEmpty()) {
        // The unbound icon column comes after the field columns; its delegate draws either from a
        // blob or from another kind of field, depending on the field's type.
        m_iconLogical = m_model->AddUnboundColumn(QStringLiteral(" "), iconField);
        const int f = dataSet.FieldIndex(iconField);
        const bool blob = dataSet.Fields().at(f).type == TFieldType::Blob;
        dbg->setItemDelegateForColumn(m_iconLogical, NewIconColumnDelegate(dbg, blob));
    }
    dbg->setModel(m_model);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int f = m_model->FieldOfColumn(c);
        if (f >= 0) {
            const TFieldDef& def = dataSet.Fields().at(f);
            // Width is the field's display width in characters, or 20 when unset, capped at 400
            // pixels: 30 characters at an average of 7 pixels give 210, while 80 characters would
            // give 560 and are cut to 400.
            const int chars = def.displayWidth > 0 ? def.displayWidth : 20;
            dbg->setColumnWidth(c, std::min(dbg->fontMetrics().averageCharWidth() * chars, 400));
        }
    }
    if (m_iconLogical >= 0) {
        // The icon column is 50 pixels wide; HdBkIconCol records its shown position, which
        // dbgColumnMoved keeps current.
        dbg->setColumnWidth(m_iconLogical, 50);
        HdBkIconCol = dbg->horizontalHeader()->visualIndex(m_iconLogical);
    }
    // Typing, F2 or a click on the current cell edits it; a double click edits only when it
    // does not confirm a choice.
    QAbstractItemView::EditTriggers triggers = QAbstractItemView::AnyKeyPressed |
                                               QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::SelectedClicked;
    // When the window picks a value, a double click is left for confirming the choice
    // (dbgDblClick) instead of editing.
    if (resultField.isEmpty())
        triggers |= QAbstractItemView::DoubleClicked;
    dbg->setEditTriggers(triggers);
    // Stored so that Disconnect can remove it, because the selection model is replaced at every
    // showing.
    m_currentConnection = connect(dbg->selectionModel(), &QItemSelectionModel::currentRowChanged,
                                  this, [this](const QModelIndex& c) { dbgCurrentRowChanged(c); });
    // With m_model as the context object, the connection ends when Disconnect deletes the model,
    // so a dataset that outlives the showing no longer calls into it.
    connect(&dataSet, &TDataSet::currentChanged, m_model, [this] {
        if (!m_syncing)
            syncGridToDataSet();
    });

    if (!pmFind->actions().isEmpty()) {
        lcbHdBkFind->show();
        lbFind1->show();
        lbFind->show();
        // The search uses the first title's column until the user picks another.
        FindColumnClick(0);
    }

    setWindowTitle(caption);
    setAccessibleName(caption);
    dbg->setAccessibleName(caption);

    btExportAction->setVisible(exportAllowed);
    tbSpr3->setVisible(exportAllowed);
    m_command = command.action;
    btHdBkCmd->setText(command.text);
    btHdBkCmd->setAccessibleName(command.text);
    // A command with no text hides both the button and its separator.
    btHdBkCmdAction->setVisible(!command.text.isEmpty());
    tbSprCmd->setVisible(!command.text.isEmpty());
    // Puts the grid's cursor on the dataset's current row before the window appears.
    syncGridToDataSet();
    // When no quick search is shown, the grid takes the focus.
    if (pmFind->actions().isEmpty())
        dbg->setFocus();
}

void TfrmHdBk::Disconnect()
{
    if (m_currentConnection)
        disconnect(m_currentConnection);
    // The search's list goes with its model (a model the combo box owns is freed when
    // replaced).
    lcbHdBkFind->setModel(new QStandardItemModel(lcbHdBkFind));
    ds_lcb = nullptr;
    if (m_iconLogical >= 0) {
        QAbstractItemDelegate* delegate = dbg->itemDelegateForColumn(m_iconLogical);
        // The view does not own column delegates, so the icon delegate is detached first and then
        // deleted.
        dbg->setItemDelegateForColumn(m_iconLogical, nullptr);
        delete delegate;
        m_iconLogical = -1;
    }
    QItemSelectionModel* selection = dbg->selectionModel(); // the view does not free it
    dbg->setModel(nullptr);
    delete selection;
    delete m_model;
    m_model = nullptr;
    m_dataSet = nullptr;
}

// Returns 0 rather than a null variant when no value is wanted, when the field is null or when
// nothing was confirmed; otherwise it returns the result field of the current row.
QVariant TfrmHdBk::Result() const
{
    if (HdBkResultField.isEmpty() || !m_dataSet || !m_dataSet->Active())
        return 0;
    const QVariant value = m_dataSet->Value(HdBkResultField);
    if (IsNull(value) || !HdBkChosen)
        return 0;
    return value;
}

QVariant ShowHandbook(TfrmHdBk& form, TDataSet& dataSet, const QStringList& fields,
                      const QStringList& titles, const QString& caption, const QString& idField,
                      const QString& resultField, const QString& iconField, bool exportAllowed,
                      const QString& recordName, const THdBkCommand& command)
{
    // Disconnect runs on both the normal and the exceptional path, so an exception from exec or
    // Result leaves no model bound to the dataset.
    form.Configure(dataSet, fields, titles, caption, idField, resultField, iconField, exportAllowed,
                   recordName, command);
    QVariant result;
    try {
        form.exec();
        // Read before Disconnect, while m_dataSet still points at the dataset.
        result = form.Result();
    } catch (...) {
        form.Disconnect();
        throw;
    }
    form.Disconnect();
    return result;
}

void TfrmHdBk::syncGridToDataSet()
{
    if (!m_dataSet || !m_model)
        return;
    // While this is set, the dataset's currentChanged handler and dbgCurrentRowChanged ignore the
    // moves made here.
    QScopedValueRollback<bool> guard(m_syncing, true);
    const int row = m_dataSet->CurrentRow();
    if (row < 0)
        return;
    // Keeps the column of the current cell; when there is none, it uses the leftmost shown column.
    int column = dbg->currentIndex().isValid() ? dbg->currentIndex().column()
                                               : dbg->horizontalHeader()->logicalIndex(0);
    if (column < 0)
        column = 0;
    dbg->setCurrentIndex(m_model->index(row, column));
}

// The user moved to another row: the row left behind is posted (an untouched new row is
// dropped), then the dataset follows. When the database refuses the post, the grid goes
// back to the row being edited and the error is shown.
void TfrmHdBk::dbgCurrentRowChanged(const QModelIndex& current)
{
    if (m_syncing || !m_dataSet || !current.isValid() || !m_dataSet->Active())
        return;
    // Ignored when the grid only echoes the dataset's own row.
    if (current.row() == m_dataSet->CurrentRow())
        return;
    // The target row's key is read before the post, because dropping or posting a row can renumber
    // the rows.
    const int keyField = m_dataSet->FieldIndex(HdBkIdField);
    const QVariant key = keyField >= 0 ? m_dataSet->RowValue(current.row(), keyField) : QVariant();
    int target = current.row();
    try {
        QScopedValueRollback<bool> guard(m_syncing, true);
        // Example: an untouched new row at 3 and a click on row 5: row 3 goes away, so the target
        // becomes 4 and SetRecNo gets 5.
        if (m_dataSet->State() == TDataSetState::Insert && !m_dataSet->Modified() &&
            target > m_dataSet->CurrentRow())
            --target; // the untouched new row above goes away
        endEdit(*m_dataSet);
        // The row is found by key first; when the key is null or not found, the record number is
        // used, counted from 1.
        if (IsNull(key) || !m_dataSet->Locate(HdBkIdField, key))
            m_dataSet->SetRecNo(target + 1);
    } catch (const std::exception& e) {
        const QString text = ExceptionText(e);
        // Queued, so the grid is moved back only after the view has finished its own change of
        // current row.
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                syncGridToDataSet();
                showError(text);
            },
            Qt::QueuedConnection);
        return;
    }
    // The grid is then moved, also queued, to wherever the dataset ended up.
    QMetaObject::invokeMethod(this, &TfrmHdBk::syncGridToDataSet, Qt::QueuedConnection);
}

void TfrmHdBk::showError(const QString& text)
{
    MessageDlg(this, QMessageBox::Critical, text);
}

// --- adding and deleting ---

void TfrmHdBk::btAddClick()
{
    if (!m_dataSet)
        return;
    // Commits an open cell editor before the dataset changes state.
    dbg->EndCellEdit();
    try {
        QScopedValueRollback<bool> guard(m_syncing, true);
        // The guard keeps the dataset's row change from sending the grid through
        // syncGridToDataSet; the cell is chosen below instead.
        m_dataSet->Insert();
    } catch (const std::exception& e) {
        syncGridToDataSet();
        showError(ExceptionText(e));
        return;
    }
    // The new row's first shown cell takes typing at once.
    QScopedValueRollback<bool> guard(m_syncing, true);
    const int firstColumn = dbg->horizontalHeader()->logicalIndex(0);
    // std::max covers logicalIndex(0) returning -1 when the header has no sections.
    dbg->setCurrentIndex(m_model->index(m_dataSet->CurrentRow(), std::max(firstColumn, 0)));
    dbg->setFocus();
}

QString TfrmHdBk::recordName() const
{
    if (!m_dataSet || !m_dataSet->Active() || m_dataSet->IsEmpty() || HdBkFields.isEmpty())
        return {};
    // The first listed field serves as the record's name in the questions.
    return m_dataSet->Value(HdBkFields.first()).toString().trimmed();
}

QString TfrmHdBk::DeleteQuestion() const
{
    const QString name = recordName();
    // Example: HdBkRecordName "услугу" and name "Стрижка" give "Удалить услугу «Стрижка»?"; with
    // neither, the question is "Удалить запись?".
    return QStringLiteral("Удалить ") +
           (HdBkRecordName.isEmpty() ? QStringLiteral("запись") : HdBkRecordName) +
           (name.isEmpty() ? QString() : QStringLiteral(" «") + name + QStringLiteral("»")) +
           QLatin1Char('?');
}

void TfrmHdBk::StoreCurrent()
{
    if (!m_dataSet || !m_dataSet->Active())
        return;
    const TDataSetState state = m_dataSet->State();
    // Posts an edited row, and posts a new row only once something has been typed into it.
    if (state != TDataSetState::Edit && (state != TDataSetState::Insert || !m_dataSet->Modified()))
        return;
    changeDataSet([](TDataSet& ds) { ds.Post(); });
}

// Returns false after showing the error; either way the grid is brought back to the dataset's
// current row.
bool TfrmHdBk::changeDataSet(const std::function<void(TDataSet&)>& change, const QString& failure)
{
    try {
        QScopedValueRollback<bool> guard(m_syncing, true);
        change(*m_dataSet);
    } catch (const std::exception& e) {
        syncGridToDataSet();
        showError(failure + ExceptionText(e));
        return false;
    }
    syncGridToDataSet();
    return true;
}

// Returns whether the delete may go on. It returns true in Browse state. It returns false for
// Cancel, for an untouched new row (which is dropped instead), for a failed post or cancel, and
// for a new row the user chose not to keep, since giving it up has already removed it.
bool TfrmHdBk::settlePendingEdit()
{
    const TDataSetState state = m_dataSet->State();
    if (state == TDataSetState::Insert && !m_dataSet->Modified()) {
        m_dataSet->Cancel(); // nothing was typed into it
        syncGridToDataSet();
        return false;
    }
    if (state != TDataSetState::Edit && state != TDataSetState::Insert)
        return true;
    const bool inserting = state == TDataSetState::Insert;
    const QString name = recordName();
    const QString quoted =
        name.isEmpty() ? QString() : QStringLiteral(" «") + name + QStringLiteral("»");
    const auto answer = MessageDlg(
        this, QMessageBox::Question,
        inserting ? QStringLiteral("Новая запись%1 не сохранена. Сохранить её?").arg(quoted)
                  : QStringLiteral("Изменения записи%1 не сохранены. Сохранить их?").arg(quoted),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    const bool store = answer == QMessageBox::Yes;
    if (!changeDataSet([store](TDataSet& ds) { store ? ds.Post() : ds.Cancel(); }))
        return false;
    // A new record given up was the one to delete.
    return !(inserting && answer == QMessageBox::No);
}

void TfrmHdBk::btDelClick()
{
    if (!m_dataSet)
        return;
    dbg->EndCellEdit();
    if (m_dataSet->Active() && !settlePendingEdit())
        return;
    // The dataset is checked again after the question, because settling the edit may have left it
    // empty.
    if (MessageDlg(this, QMessageBox::Warning, DeleteQuestion(), QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) != QMessageBox::Yes ||
        !m_dataSet->Active() || m_dataSet->IsEmpty())
        return;
    // The failure text is put before the database's own error text.
    changeDataSet([](TDataSet& ds) { ds.Delete(); },
                  QStringLiteral("Невозможно удалить запись.\n"));
}

void TfrmHdBk::btHdBkCmdClick()
{
    // FormClose must succeed first, so the command sees the row's edits posted; the grid then
    // follows whatever the command changed.
    if (!m_command || !m_dataSet || !m_dataSet->Active() || !FormClose() || m_dataSet->IsEmpty())
        return;
    m_command();
    syncGridToDataSet();
}

// --- icon column ---

void TfrmHdBk::dbgEditButtonClick()
{
    // Only the icon column's edit button acts; it is found by its shown position, because columns
    // can be moved.
    if (!m_dataSet || m_iconLogical < 0 ||
        dbg->horizontalHeader()->visualIndex(dbg->currentIndex().column()) != HdBkIconCol)
        return;
    const int f = m_dataSet->FieldIndex(HdBkIconField);
    // A file can be loaded only into an icon field that is a blob.
    if (f < 0 || m_dataSet->Fields().at(f).type != TFieldType::Blob)
        return;
    const QString fileName =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select icon file (16x16)"), QString(),
                                     QStringLiteral("Icon(16x16) (*.ico)"));
    if (!fileName.isEmpty())
        LoadIconFile(fileName);
}

bool TfrmHdBk::LoadIconFile(const QString& fileName)
{
    if (!m_dataSet || HdBkIconField.isEmpty())
        return false;
    // Only an image that reads as 16×16 is kept, and it is re-encoded as ICO into bytes; anything
    // else leaves bytes empty and brings the warning.
    QImageReader reader(fileName, "ICO");
    const QImage icon = reader.read();
    QByteArray bytes;
    if (!icon.isNull() && icon.size() == QSize(kIconSize, kIconSize)) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "ICO");
        if (!writer.write(icon))
            bytes.clear();
    }
    if (bytes.isEmpty()) {
        MessageDlg(this, QMessageBox::Warning,
                   QStringLiteral("Поддерживаются только иконки размером 16x16 пикселей."));
        return false;
    }
    try {
        dbg->EndCellEdit();
        QScopedValueRollback<bool> guard(m_syncing, true);
        // Edit, SetValue and Post run as one step; on a failure the error is shown and false is
        // returned.
        m_dataSet->Edit();
        m_dataSet->SetValue(HdBkIconField, bytes);
        m_dataSet->Post();
    } catch (const std::exception& e) {
        showError(ExceptionText(e));
        return false;
    }
    return true;
}

void TfrmHdBk::dbgColumnMoved(int /*logical*/, int /*oldVisual*/, int /*newVisual*/)
{
    // The icon column keeps its logical number; its place as shown follows every move.
    if (m_iconLogical >= 0)
        HdBkIconCol = dbg->horizontalHeader()->visualIndex(m_iconLogical);
}

// --- confirming, cancelling, closing ---

void TfrmHdBk::dbgDblClick()
{
    // HdBkChosen lets Result return the value; without a result field the window stays open, and
    // the double click only edits, as the triggers set in Configure allow.
    HdBkChosen = true;
    if (!HdBkResultField.isEmpty())
        accept();
}

void TfrmHdBk::btOkClick()
{
    // OK confirms exactly as a double click does.
    dbgDblClick();
}

void TfrmHdBk::btCancelClick()
{
    reject();
}

bool TfrmHdBk::FormClose()
{
    dbg->EndCellEdit();
    // Returns false, keeping the window open, only when ending the pending edit fails.
    if (!m_dataSet || !m_dataSet->Active())
        return true;
    try {
        QScopedValueRollback<bool> guard(m_syncing, true);
        endEdit(*m_dataSet);
    } catch (const std::exception& e) {
        syncGridToDataSet();
        showError(ExceptionText(e));
        return false;
    }
    return true;
}

// Every way of closing (OK, Cancel, Escape, the close box) passes here.
void TfrmHdBk::done(int result)
{
    // A refused post keeps the window open, with the error already shown.
    if (!FormClose())
        return;
    QDialog::done(result);
}

} // namespace vistemar
