#include "frm_HdBk.h"

#include "core/Csv.h"
#include "core/Exceptions.h"
#include "core/Value.h"
#include "data/DataSet.h"
#include "data/DataSetModel.h"
#include "data/FieldColumnsModel.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vistemar {

namespace {

TfrmHdBk*& instance()
{
    static TfrmHdBk* form = nullptr;
    return form;
}

constexpr int kIconSize = 16;

// The three tool-button pictures: add, delete, export.
QIcon toolIcon(int index)
{
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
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
    b->setAccessibleName(text.isEmpty() ? hint : text);
    b->setAutoRaise(true);
    return b;
}

// The icon column: each cell shows the record's 16 x 16 icon one pixel in from its top-left
// corner and a small button at its right end that loads another icon.
class TIconColumnDelegate : public QStyledItemDelegate
{
public:
    TIconColumnDelegate(THdBkGrid* grid, bool drawIcons)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
        , m_drawIcons(drawIcons)
    {}

    static QRect buttonRect(const QRect& cell)
    {
        const int w = std::min(cell.width(), 18);
        return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);

        if (m_drawIcons) { // dbgDrawColumnCell
            const QByteArray bytes = index.data(TFieldColumnsModel::BlobRole).toByteArray();
            if (!bytes.isEmpty()) {
                const QImage icon = QImage::fromData(bytes, "ICO");
                if (!icon.isNull())
                    painter->drawImage(option.rect.topLeft() + QPoint(1, 1), icon);
            }
        }
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect);
        button.text = QStringLiteral("…");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton &&
                buttonRect(option.rect).contains(me->position().toPoint())) {
                m_grid->setCurrentIndex(index);
                Q_EMIT m_grid->editButtonClicked(index);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    THdBkGrid* m_grid;
    bool m_drawIcons;
};

// Ends a pending edit of the dataset: changes are posted, an untouched new row is dropped.
void endEdit(TDataSet& ds)
{
    if (ds.State() == TDataSetState::Insert && !ds.Modified())
        ds.Cancel();
    else if (ds.State() == TDataSetState::Insert || ds.State() == TDataSetState::Edit)
        ds.Post();
}

QString errorText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

} // namespace

// --- THdBkGrid ---

void THdBkGrid::EndCellEdit()
{
    if (state() != EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void THdBkGrid::keyPressEvent(QKeyEvent* event)
{
    if (state() != EditingState) {
        const int key = event->key();
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::ControlModifier &&
            currentIndex().isValid()) {
            Q_EMIT editButtonClicked(currentIndex());
            return;
        }
        if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
            Q_EMIT insertRequested();
            return;
        }
        if (key == Qt::Key_Delete && mods == Qt::ControlModifier) {
            Q_EMIT deleteRequested();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// --- TLinkLabel ---

TLinkLabel::TLinkLabel(QWidget* parent)
    : QLabel(parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setForegroundRole(QPalette::Link);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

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
    connect(btOk, &QPushButton::clicked, this, &TfrmHdBk::btOkClick);
    connect(btCancel, &QPushButton::clicked, this, &TfrmHdBk::btCancelClick);
    connect(lbFind, &TLinkLabel::clicked, this, &TfrmHdBk::lbFindClick);
    connect(dbg, &QAbstractItemView::doubleClicked, this, &TfrmHdBk::dbgDblClick);
    connect(dbg, &THdBkGrid::editButtonClicked, this, &TfrmHdBk::dbgEditButtonClick);
    connect(dbg, &THdBkGrid::insertRequested, this, &TfrmHdBk::btAddClick);
    connect(dbg, &THdBkGrid::deleteRequested, this, &TfrmHdBk::btDelClick);
    connect(dbg->horizontalHeader(), &QHeaderView::sectionMoved, this, &TfrmHdBk::dbgColumnMoved);
    connect(lcbHdBkFind, &QComboBox::activated, this, &TfrmHdBk::lcbHdBkFindActivated);

    instance() = this;
}

TfrmHdBk::~TfrmHdBk()
{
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
                         const QString& iconField, bool exportAllowed)
{
    Disconnect();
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
    pnlBtn->setVisible(!resultField.isEmpty());

    // Columns: one per field, then the icon column.
    m_dataSet = &dataSet;
    m_model = new TFieldColumnsModel(&dataSet, fields, titles, this);
    for (int i = 0; i < titles.size(); ++i) {
        QAction* item = pmFind->addAction(titles.at(i));
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { FindColumnClick(i); });
    }
    m_iconLogical = -1;
    if (!iconField.isEmpty()) {
        m_iconLogical = m_model->AddUnboundColumn(QStringLiteral(" "), iconField);
        const int f = dataSet.FieldIndex(iconField);
        const bool blob = dataSet.Fields().at(f).type == TFieldType::Blob;
        dbg->setItemDelegateForColumn(m_iconLogical, new TIconColumnDelegate(dbg, blob));
    }
    dbg->setModel(m_model);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int f = m_model->FieldOfColumn(c);
        if (f >= 0) {
            const TFieldDef& def = dataSet.Fields().at(f);
            const int chars = def.displayWidth > 0 ? def.displayWidth : 20;
            dbg->setColumnWidth(c, std::min(dbg->fontMetrics().averageCharWidth() * chars, 400));
        }
    }
    if (m_iconLogical >= 0) {
        dbg->setColumnWidth(m_iconLogical, 50);
        HdBkIconCol = dbg->horizontalHeader()->visualIndex(m_iconLogical);
    }
    // Typing, F2 or a click on the current cell edits it; a double click edits only when it
    // does not confirm a choice.
    QAbstractItemView::EditTriggers triggers = QAbstractItemView::AnyKeyPressed |
                                               QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::SelectedClicked;
    if (resultField.isEmpty())
        triggers |= QAbstractItemView::DoubleClicked;
    dbg->setEditTriggers(triggers);
    m_currentConnection = connect(dbg->selectionModel(), &QItemSelectionModel::currentRowChanged,
                                  this, [this](const QModelIndex& c) { dbgCurrentRowChanged(c); });
    connect(&dataSet, &TDataSet::currentChanged, m_model, [this] {
        if (!m_syncing)
            syncGridToDataSet();
    });

    if (!pmFind->actions().isEmpty()) {
        lcbHdBkFind->show();
        lbFind1->show();
        lbFind->show();
        FindColumnClick(0);
    }

    setWindowTitle(caption);
    setAccessibleName(caption);
    dbg->setAccessibleName(caption);

    btExportAction->setVisible(exportAllowed);
    tbSpr3->setVisible(exportAllowed);
    syncGridToDataSet();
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
                      const QString& resultField, const QString& iconField, bool exportAllowed)
{
    form.Configure(dataSet, fields, titles, caption, idField, resultField, iconField,
                   exportAllowed);
    QVariant result;
    try {
        form.exec();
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
    QScopedValueRollback<bool> guard(m_syncing, true);
    const int row = m_dataSet->CurrentRow();
    if (row < 0)
        return;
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
    if (current.row() == m_dataSet->CurrentRow())
        return;
    const int keyField = m_dataSet->FieldIndex(HdBkIdField);
    const QVariant key = keyField >= 0 ? m_dataSet->RowValue(current.row(), keyField) : QVariant();
    int target = current.row();
    try {
        QScopedValueRollback<bool> guard(m_syncing, true);
        if (m_dataSet->State() == TDataSetState::Insert && !m_dataSet->Modified() &&
            target > m_dataSet->CurrentRow())
            --target; // the untouched new row above goes away
        endEdit(*m_dataSet);
        if (IsNull(key) || !m_dataSet->Locate(HdBkIdField, key))
            m_dataSet->SetRecNo(target + 1);
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                syncGridToDataSet();
                showError(text);
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(this, &TfrmHdBk::syncGridToDataSet, Qt::QueuedConnection);
}

void TfrmHdBk::showError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, this);
    box.exec();
}

// --- quick search ---

void TfrmHdBk::lbFindClick()
{
    if (lbFind->underMouse())
        pmFind->popup(QCursor::pos());
    else
        pmFind->popup(lbFind->mapToGlobal(lbFind->rect().bottomLeft()));
}

void TfrmHdBk::FindColumnClick(int item)
{
    const QList<QAction*> items = pmFind->actions();
    if (item < 0 || item >= items.size() || !m_dataSet)
        return;
    const QString text = QStringLiteral("Быстрый поиск по ") + QStringLiteral(" <") +
                         items.at(item)->text() + QLatin1Char('>');
    lbFind->setText(text);
    lbFind->setAccessibleName(text);
    lcbHdBkFind->setAccessibleName(text);

    lcbHdBkFind->setModel(new QStandardItemModel(lcbHdBkFind));
    ds_lcb = nullptr;
    lcbHdBkFind->setProperty("tag", item);
    lcbHdBkFind->setFocus();

    const int field = m_dataSet->FieldIndex(HdBkFields.value(item));
    if (field < 0 || m_dataSet->Fields().at(field).type == TFieldType::Blob)
        return; // nothing to list
    ds_lcb = new TDataSetModel(m_dataSet, lcbHdBkFind);
    lcbHdBkFind->setModel(ds_lcb);
    lcbHdBkFind->setModelColumn(field);
    lcbHdBkFind->setCurrentIndex(-1);
    lcbHdBkFind->clearEditText();
    // Type-ahead: the names that contain what was typed, in a list under the box.
    if (QCompleter* completer = lcbHdBkFind->completer()) {
        completer->setCompletionMode(QCompleter::PopupCompletion);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
    }
}

// A value chosen in the search box makes its record the current one.
void TfrmHdBk::lcbHdBkFindActivated(int row)
{
    if (!m_dataSet || !ds_lcb || row < 0 || row >= m_dataSet->RecordCount())
        return;
    const QString keyName = HdBkResultField.isEmpty() ? HdBkIdField : HdBkResultField;
    const int keyField = m_dataSet->FieldIndex(keyName);
    const QVariant key = keyField >= 0 ? m_dataSet->RowValue(row, keyField) : QVariant();
    try {
        dbg->EndCellEdit();
        QScopedValueRollback<bool> guard(m_syncing, true);
        if (IsNull(key) || !m_dataSet->Locate(keyName, key))
            m_dataSet->SetRecNo(row + 1);
    } catch (const std::exception& e) {
        syncGridToDataSet();
        showError(errorText(e));
        return;
    }
    syncGridToDataSet();
}

// --- adding and deleting ---

void TfrmHdBk::btAddClick()
{
    if (!m_dataSet)
        return;
    dbg->EndCellEdit();
    try {
        QScopedValueRollback<bool> guard(m_syncing, true);
        m_dataSet->Insert();
    } catch (const std::exception& e) {
        syncGridToDataSet();
        showError(errorText(e));
        return;
    }
    // The new row's first shown cell takes typing at once.
    QScopedValueRollback<bool> guard(m_syncing, true);
    const int firstColumn = dbg->horizontalHeader()->logicalIndex(0);
    dbg->setCurrentIndex(m_model->index(m_dataSet->CurrentRow(), std::max(firstColumn, 0)));
    dbg->setFocus();
}

void TfrmHdBk::btDelClick()
{
    if (!m_dataSet)
        return;
    dbg->EndCellEdit();
    QMessageBox ask(QMessageBox::Warning, QApplication::applicationDisplayName(),
                    QStringLiteral("Удалить запись ?"), QMessageBox::Yes | QMessageBox::No, this);
    ask.setDefaultButton(QMessageBox::No);
    if (ask.exec() != QMessageBox::Yes || !m_dataSet->Active() || m_dataSet->IsEmpty())
        return;
    try {
        QScopedValueRollback<bool> guard(m_syncing, true);
        m_dataSet->Delete();
    } catch (const std::exception& e) {
        syncGridToDataSet();
        QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(),
                        QStringLiteral("Невозможно удалить запись.\nДрайвер БД сообщает:\n") +
                            errorText(e),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    syncGridToDataSet();
}

// --- icon column ---

void TfrmHdBk::dbgEditButtonClick()
{
    if (!m_dataSet || m_iconLogical < 0 ||
        dbg->horizontalHeader()->visualIndex(dbg->currentIndex().column()) != HdBkIconCol)
        return;
    const int f = m_dataSet->FieldIndex(HdBkIconField);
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
        QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                        QStringLiteral("Поддерживаются только иконки размером 16x16 пикселей."),
                        QMessageBox::Ok, this);
        box.exec();
        return false;
    }
    try {
        dbg->EndCellEdit();
        QScopedValueRollback<bool> guard(m_syncing, true);
        m_dataSet->Edit();
        m_dataSet->SetValue(HdBkIconField, bytes);
        m_dataSet->Post();
    } catch (const std::exception& e) {
        showError(errorText(e));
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
    HdBkChosen = true;
    if (!HdBkResultField.isEmpty())
        accept();
}

void TfrmHdBk::btOkClick()
{
    dbgDblClick();
}

void TfrmHdBk::btCancelClick()
{
    reject();
}

bool TfrmHdBk::FormClose()
{
    dbg->EndCellEdit();
    if (!m_dataSet || !m_dataSet->Active())
        return true;
    try {
        QScopedValueRollback<bool> guard(m_syncing, true);
        endEdit(*m_dataSet);
    } catch (const std::exception& e) {
        syncGridToDataSet();
        showError(errorText(e));
        return false;
    }
    return true;
}

// Every way of closing (OK, Cancel, Escape, the close box) passes here.
void TfrmHdBk::done(int result)
{
    if (!FormClose())
        return;
    QDialog::done(result);
}

// --- export ---

void TfrmHdBk::btExportClick()
{
    if (!btExport->isEnabled() || !btExportAction->isVisible())
        return;
    QFileDialog sd(this);
    sd.setAcceptMode(QFileDialog::AcceptSave);
    sd.setDefaultSuffix(QStringLiteral("csv"));
    sd.setNameFilter(QStringLiteral("CSV text file (*.csv)"));
    if (sd.exec() != QDialog::Accepted || sd.selectedFiles().isEmpty())
        return;
    const QString fileName = sd.selectedFiles().constFirst();

    const QCursor saved = dbg->cursor();
    dbg->setCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString failure;
    try {
        ExportGrid(*dbg, fileName);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    dbg->setCursor(saved);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!failure.isEmpty()) {
        showError(failure);
        return;
    }
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(),
                    QStringLiteral("Выгрузка завершена."), QMessageBox::Ok, this);
    box.exec();
}

void ExportGrid(const QTableView& grid, const QString& fileName)
{
    const QAbstractItemModel* model = grid.model();
    const auto* columns = qobject_cast<const TFieldColumnsModel*>(model);
    if (!model)
        throw EFileError(QStringLiteral("Нет данных для выгрузки"));
    // The data columns as the user sees them: in their shown order, hidden ones left out,
    // the picture column too.
    QList<int> shown;
    const QHeaderView* header = grid.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || (columns && columns->FieldOfColumn(logical) < 0))
            continue;
        shown << logical;
    }
    QStringList titles;
    for (int c : shown)
        titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    QList<QStringList> rows;
    rows.reserve(model->rowCount());
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c : shown)
            row << model->index(r, c).data(Qt::DisplayRole).toString();
        rows << row;
    }
    Csv::WriteFile(fileName, titles, rows);
}

} // namespace vistemar
