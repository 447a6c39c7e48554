#include "NtfView.h"

#include "Images.h"
#include "MessageDlg.h"
#include "NtfSendAgain.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/FontSizes.h"
#include "core/NtfQueue.h"
#include "core/NtfState.h"
#include "core/Value.h"
#include "data/FieldColumnsModel.h"
#include "data/frm_DM.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPolygon>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace vistemar {

namespace {

// The grid's columns: title, width in pixels, field.
struct TNtfColumn
{
    const char* title;
    int width;
    const char* field;
};

constexpr TNtfColumn kColumns[] = {
    {"Получатель", 90, "Recv"},    {"Сообщение", 470, "clcMsg"}, {"Добавлено", 120, "ADt"},
    {"Запланировано", 120, "SDt"}, {"Обработано", 120, "PDt"},   {"Состояние", 200, "clcStsNm"},
};

// The state icon's side for the view's font, and its left edge in pixels left of the cell's
// right edge.
int iconSide(const QFontMetrics& metrics)
{
    return FontScaled(16, metrics.height());
}
int iconOffset(const QFontMetrics& metrics)
{
    return iconSide(metrics) + 2;
}

} // namespace

TNtfStateDelegate::TNtfStateDelegate(const TImageList& iml, int stsNameColumn,
                                     const TDataSet& dataSet, int stsField, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_iml(iml)
    , m_icons(iml.count())
    , m_stsNameColumn(stsNameColumn)
    , m_dataSet(dataSet)
    , m_stsField(stsField)
{}

void TNtfStateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (index.column() != m_stsNameColumn)
        return;
    const QVariant sts = m_dataSet.RowValue(index.row(), m_stsField);
    const int image = NtfStateImageIndex(sts);
    if (image < 0 || image >= m_icons.size())
        return;
    const int side = iconSide(option.fontMetrics);
    if (m_icons.at(image).width() != side)
        m_icons[image] = m_iml.pixmap(image, side);
    const QRect& r = option.rect;
    painter->drawPixmap(r.x() + r.width() - iconOffset(option.fontMetrics), r.y(),
                        m_icons.at(image));
}

bool TNtfStateDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !view)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const int room = option.rect.width() -
                     (index.column() == m_stsNameColumn ? iconOffset(option.fontMetrics) : 0);
    const QString tip = CellToolTip(index.data().toString(), option.fontMetrics, room);
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

QString CellToolTip(const QString& text, const QFontMetrics& metrics, int width)
{
    // The cell's text margins, as the style draws them (a few pixels each side).
    constexpr int kMargins = 8;
    const bool cut =
        text.contains(QLatin1Char('\n')) || metrics.horizontalAdvance(text) > width - kMargins;
    return cut ? text : QString();
}

TRowIndicator::TRowIndicator(QWidget* parent)
    : QHeaderView(Qt::Vertical, parent)
{
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize TRowIndicator::sizeHint() const
{
    // Fixed: the header need not measure its sections (there may be a hundred thousand).
    return QSize(12, defaultSectionSize());
}

void TRowIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The base leaves the painter clipped to nothing; the marker is drawn on a fresh state.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget());
    if (!view || view->currentIndex().row() != logicalIndex)
        return;
    const QPoint c = rect.center();
    const QPolygon arrow(
        {QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)});
    painter->save();
    painter->setClipRect(rect);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::WindowText));
    painter->drawPolygon(arrow);
    painter->restore();
}

TNtfView::TNtfView(TDM& dm, const TImageList& iml, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("NtfView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tbNft = new QToolBar(this);
    tbNft->setObjectName(QStringLiteral("tbNft"));
    tbNft->setAccessibleName(QStringLiteral("Панель уведомлений"));
    tbNft->setMovable(false);
    tbNft->setFloatable(false);
    tbNft->setFixedHeight(FontScaled(26, fontMetrics().height()));
    layout->addWidget(tbNft);
    auto* edge = new QFrame(this); // the tool bar's bottom edge
    edge->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    layout->addWidget(edge);

    lbNtfTmr = new QLabel(tbNft);
    lbNtfTmr->setObjectName(QStringLiteral("lbNtfTmr"));
    // 241 pixels, or as wide as the longest of its texts needs with the desktop's font, so
    // the countdown is never cut off and the width does not jump as the text changes.
    int labelWidth = FontScaled(241, lbNtfTmr->fontMetrics().height());
    for (const char* text :
         {"Обработка очереди сообщений через 00:00", "Выполняется обработка очереди сообщений...",
          "Обработка очереди сообщений остановлена", "Отправка сообщений отключена"})
        labelWidth = std::max(
            labelWidth, lbNtfTmr->fontMetrics().horizontalAdvance(QString::fromUtf8(text)) + 8);
    lbNtfTmr->setFixedWidth(labelWidth);
    lbNtfTmr->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tbNft->addWidget(lbNtfTmr);
    // The label's name for screen readers is its current text.
    const auto showTimerText = [this](const QString& text) {
        lbNtfTmr->setText(text);
        lbNtfTmr->setAccessibleName(text);
    };
    showTimerText(dm.NtfTimerText());
    connect(&dm, &TDM::NtfTimerTextChanged, lbNtfTmr, showTimerText);

    // Why the queue waits: a password sealed by another user, the mail server unreachable...
    lbNtfNotice = new QLabel(tbNft);
    lbNtfNotice->setObjectName(QStringLiteral("lbNtfNotice"));
    lbNtfNotice->setStyleSheet(QStringLiteral("color: #b00000;"));
    lbNtfNotice->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbNtfNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A tool bar shows or hides its widgets through their actions.
    QAction* notice = tbNft->addWidget(lbNtfNotice);
    const auto showNotice = [this, notice](const QString& text) {
        lbNtfNotice->setText(text);
        lbNtfNotice->setToolTip(text); // a long one is cut on a narrow window
        lbNtfNotice->setAccessibleName(text);
        notice->setVisible(!text.isEmpty());
    };
    showNotice(dm.NtfNoticeText());
    connect(&dm, &TDM::NtfNoticeChanged, lbNtfNotice, showNotice);

    // The grid's model holds the shown columns only, in their order: columns merely hidden
    // in the view would still be read out by screen readers.
    QStringList fields;
    QStringList titles;
    for (const TNtfColumn& column : kColumns) {
        fields << QString::fromUtf8(column.field);
        titles << QString::fromUtf8(column.title);
    }
    // The start-up leaves the queue unread until its view is made: read now, it needs no
    // second read at the first show. A failure is said once the view shows; the next show
    // or notice reads it again.
    try {
        m_refreshPending = !dm.OpenQueue();
    } catch (const Exception& e) {
        QTimer::singleShot(0, this, [this, text = e.message()] {
            MessageDlg(this, QMessageBox::Critical,
                       QStringLiteral("Не удалось прочитать очередь писем:\n") + text);
        });
    }
    m_model = new TFieldColumnsModel(dm.tbNtf, fields, titles, this);
    m_model->SetRowIndicator(false); // TRowIndicator marks the row

    dbgNtf = new QTableView(this);
    dbgNtf->setObjectName(QStringLiteral("dbgNtf"));
    dbgNtf->setAccessibleName(QStringLiteral("Уведомления"));
    dbgNtf->setVerticalHeader(new TRowIndicator(dbgNtf));
    dbgNtf->setModel(m_model);
    // Read-only: the queue is looked at here, never edited or deleted.
    dbgNtf->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgNtf->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgNtf->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgNtf->setTabKeyNavigation(true);
    dbgNtf->setShowGrid(true);
    dbgNtf->setWordWrap(false);
    dbgNtf->setBackgroundRole(QPalette::Base);
    // Rows high enough for the text and for the whole state icon.
    dbgNtf->verticalHeader()->setDefaultSectionSize(
        std::max(dbgNtf->fontMetrics().height() + 4, iconSide(dbgNtf->fontMetrics()) + 2));
    layout->addWidget(dbgNtf);

    QHeaderView* header = dbgNtf->horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setHighlightSections(false);
    // A date-time column is at least as wide as a full date and time in this font, so the
    // time is not cut off where the desktop's font is wider than the widths assume.
    const int dateTimeWidth = dbgNtf->fontMetrics().horizontalAdvance(DisplayText(
                                  MakeDateTime(QDate(2000, 12, 28), QTime(20, 58, 58)))) +
                              12;
    TDataSet* ds = m_model->DataSet();
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        const bool dateTime =
            ds->Fields().at(m_model->FieldOfColumn(c)).type == TFieldType::DateTime;
        const int width = FontScaled(kColumns[c].width, dbgNtf->fontMetrics().height());
        dbgNtf->setColumnWidth(c, dateTime ? std::max(width, dateTimeWidth) : width);
    }
    dbgNtf->setItemDelegate(new TNtfStateDelegate(iml, fields.indexOf(QStringLiteral("clcStsNm")),
                                                  *ds, ds->FieldIndex(QStringLiteral("Sts")),
                                                  dbgNtf));

    // An interrupted, expired or failed row may be sent again by hand: from its context menu
    // and from the tool bar.
    acResend = new QAction(QStringLiteral("Отправить ещё раз"), this);
    acResend->setObjectName(QStringLiteral("acResend"));
    acResend->setToolTip(QStringLiteral("Отправить выбранное письмо ещё раз"));
    connect(acResend, &QAction::triggered, this, &TNtfView::ResendCurrent);
    // After the notice: on a narrow window the button goes into the tool bar's extension
    // menu before the notice does.
    tbNft->addAction(acResend);
    if (QWidget* button = tbNft->widgetForAction(acResend)) {
        button->setObjectName(QStringLiteral("tbResend"));
        button->setAccessibleName(acResend->text());
    }
    // Right click on a row, or the menu key on the current row.
    dbgNtf->installEventFilter(this);
    dbgNtf->viewport()->installEventFilter(this);

    // The grid's current row and the dataset's follow each other, as the data-aware grid's
    // cursor does.
    connect(dbgNtf->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, ds](const QModelIndex& current) {
                dbgNtf->verticalHeader()->viewport()->update();
                updateResend();
                if (m_syncing || !current.isValid() || !ds->Active() ||
                    ds->CurrentRow() == current.row())
                    return;
                m_syncing = true;
                ds->SetRecNo(current.row() + 1);
                m_syncing = false;
            });
    connect(ds, &TDataSet::currentChanged, this, &TNtfView::syncCurrentFromDataSet);
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this, ds] { syncCurrentFromDataSet(ds->CurrentRow()); });
    syncCurrentFromDataSet(ds->CurrentRow());
    connect(ds, &TDataSet::currentChanged, this, &TNtfView::updateResend);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TNtfView::updateResend);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TNtfView::updateResend);
    updateResend();

    // On SQLite the notice does not name the table.
    connect(&dm, &TDM::DataChangedElsewhere, this, [this](const QString& table) {
        if (!table.isEmpty() && table != QLatin1String("tbNtf"))
            return;
        m_refreshPending = true;
        refreshFromElsewhere();
    });
}

bool TNtfView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu ||
        (watched != dbgNtf && watched != dbgNtf->viewport()))
        return QWidget::eventFilter(watched, event);
    const auto* e = static_cast<QContextMenuEvent*>(event);
    QPoint at = dbgNtf->visualRect(dbgNtf->currentIndex()).center();
    if (e->reason() != QContextMenuEvent::Keyboard) {
        at = dbgNtf->viewport()->mapFrom(static_cast<QWidget*>(watched), e->pos());
        if (const QModelIndex index = dbgNtf->indexAt(at); index.isValid())
            dbgNtf->setCurrentIndex(index);
    }
    if (CurrentSendableAgain()) {
        QMenu menu(this);
        menu.addAction(acResend);
        menu.exec(dbgNtf->viewport()->mapToGlobal(at));
    }
    return true;
}

int TNtfView::currentState() const
{
    const TDataSet* ntf = m_model->DataSet();
    return ntf->Active() && !ntf->IsEmpty() ? NtfStateCode(ntf->Value(QStringLiteral("Sts"))) : -1;
}

bool TNtfView::CurrentSendableAgain() const
{
    const int state = currentState();
    return state == nsInterrupted || NtfSendableAgain(state);
}

void TNtfView::updateResend()
{
    acResend->setEnabled(CurrentSendableAgain());
}

void TNtfView::ResendCurrent()
{
    const int state = currentState();
    if (NtfSendableAgain(state)) {
        sendCopy();
        return;
    }
    if (state != nsInterrupted)
        return;
    TDataSet* ntf = m_model->DataSet();
    const int id = VarNvl(ntf->Value(QStringLiteral("NtfID")), 0).toInt();
    QMessageBox ask(QMessageBox::Question, QApplication::applicationDisplayName(),
                    QStringLiteral("Отправка письма прервалась, и оно могло уже уйти. Отправить "
                                   "его ещё раз?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setDefaultButton(QMessageBox::No);
    ask.setObjectName(QStringLiteral("askResend"));
    if (ask.exec() != QMessageBox::Yes)
        return;
    if (!m_dm.ResendNtf(id)) {
        // Another workstation sent it again meanwhile, or its state changed.
        ntf->Refresh();
        ntf->Locate(QStringLiteral("NtfID"), id);
    }
}

void TNtfView::sendCopy()
{
    TDataSet* ntf = m_model->DataSet();
    const int id = VarNvl(ntf->Value(QStringLiteral("NtfID")), 0).toInt();
    TfrmSendAgain ask(ntf->Value(QStringLiteral("Recv")).toString(),
                      ntf->Value(QStringLiteral("Sbj")).toString(), this);
    if (ask.exec() != QDialog::Accepted)
        return;
    try {
        const int added = m_dm.SendNtfAgain(id, ask.Recipient());
        if (added == 0) {
            // Another workstation changed the row meanwhile: the list shows how it is now.
            ntf->Refresh();
            ntf->Locate(QStringLiteral("NtfID"), id);
            MessageDlg(this, QMessageBox::Information,
                       QStringLiteral("Состояние письма изменилось, оно не поставлено в "
                                      "очередь ещё раз."));
            return;
        }
        ntf->Locate(QStringLiteral("NtfID"), added);
    } catch (const Exception& e) {
        MessageDlg(this, QMessageBox::Critical,
                   QStringLiteral("Не удалось поставить письмо в очередь ещё раз:\n") +
                       e.message());
    }
}

void TNtfView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshFromElsewhere();
}

void TNtfView::refreshFromElsewhere()
{
    TDataSet* ds = m_model->DataSet();
    if (!m_refreshPending || !isVisible())
        return;
    if (!ds->Active()) {
        // Not read yet: its reading failed when the view was made.
        try {
            m_dm.OpenQueue();
            m_refreshPending = false;
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
        }
        return;
    }
    if (ds->State() != TDataSetState::Browse) {
        QTimer::singleShot(300, this, &TNtfView::refreshFromElsewhere);
        return;
    }
    m_refreshPending = false;
    const QString key = QStringLiteral("NtfID");
    const QVariant current = ds->IsEmpty() ? QVariant() : ds->Value(key);
    try {
        ds->Refresh();
        if (current.isValid())
            ds->Locate(key, current);
    } catch (const std::exception& e) {
        // The next notice reads the queue again.
        qWarning("%s", e.what());
    }
}

void TNtfView::syncCurrentFromDataSet(int row)
{
    if (m_syncing || row < 0 || row >= m_model->rowCount())
        return;
    const int column = dbgNtf->horizontalHeader()->logicalIndex(0);
    const QModelIndex index = m_model->index(row, column);
    if (dbgNtf->currentIndex().row() == row)
        return;
    m_syncing = true;
    dbgNtf->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_syncing = false;
}

} // namespace vistemar
