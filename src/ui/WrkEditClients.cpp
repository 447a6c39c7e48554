/*
 * Ties the name and phone fields to one shared suggestion model, two completers, and a history
 * list and label that it builds. Each user edit records which field was typed and restarts a
 * zero-interval timer. suggest then queries Clients::Suggest for that field's text, refills the
 * model and opens that field's list. Phone edits also restart a second timer that reloads the
 * history through Clients::History. Choosing a suggestion writes both fields and both row fields
 * through m_edit, then reloads the history at once. Reset stops both timers, hides both lists and
 * reads the history for the new row.
 */
#include "WrkEditClients.h"

#include "core/Exceptions.h"
#include "core/Phone.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeWidget>

namespace vistemar {

namespace {

// Each item carries both values; each completer matches against its own field's role.
constexpr int kNameRole = Qt::UserRole;
constexpr int kTelRole = Qt::UserRole + 1;

// A list under the field that the field does not drive: it opens only when the look-up
// found someone, and choosing writes nothing by itself.
QCompleter* suggestionList(QStandardItemModel* model, QLineEdit* field, int role)
{
    auto* completer = new QCompleter(model, field);
    completer->setWidget(field);
    // The model already holds the look-up's result, so the popup shows every row unfiltered.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCompletionRole(role);
    completer->setMaxVisibleItems(Clients::MaxSuggestions);
    // The popup is named after its field; a field named "x" gives "xSuggestions".
    completer->popup()->setObjectName(field->objectName() + QStringLiteral("Suggestions"));
    completer->popup()->setAccessibleName(QStringLiteral("Клиенты"));
    return completer;
}

QString firstLine(const QString& text)
{
    // Gives the text up to the first line break; text without one comes back whole, and empty text
    // stays empty.
    return text.section(QLatin1Char('\n'), 0, 0);
}

} // namespace

TWrkEditClients::TWrkEditClients(TConnection& db, QLineEdit* name, QLineEdit* tel,
                                 std::function<void(const QString&, const QVariant&)> edit,
                                 QWidget* parent)
    : QObject(parent)
    , m_db(db)
    , m_name(name)
    , m_tel(tel)
    , m_edit(std::move(edit))
{
    m_model = new QStandardItemModel(this);
    m_nameCompleter = suggestionList(m_model, name, kNameRole);
    m_telCompleter = suggestionList(m_model, tel, kTelRole);
    // Both lists hand back a row. The row indexes m_found because suggest appends the model's rows
    // in m_found's order.
    for (QCompleter* c : {m_nameCompleter, m_telCompleter}) {
        connect(c, qOverload<const QModelIndex&>(&QCompleter::activated), this,
                [this](const QModelIndex& index) { choose(index.row()); });
    }

    m_suggestTimer = new QTimer(this);
    m_suggestTimer->setSingleShot(true);
    // A zero interval fires only after the events already queued, and starting the timer again
    // restarts it.
    m_suggestTimer->setInterval(0);
    connect(m_suggestTimer, &QTimer::timeout, this, &TWrkEditClients::suggest);
    m_historyTimer = new QTimer(this);
    m_historyTimer->setSingleShot(true);
    m_historyTimer->setInterval(0);
    connect(m_historyTimer, &QTimer::timeout, this, &TWrkEditClients::showHistory);
    // textEdited fires only for user edits, so the setText calls in choose start no new look-up.
    connect(name, &QLineEdit::textEdited, this, [this] { typed(TClientField::Name); });
    connect(tel, &QLineEdit::textEdited, this, [this] {
        typed(TClientField::Phone);
        // Only the phone drives the history.
        m_historyTimer->start();
    });

    // Widgets need a widget parent, so the history's widgets go to parent rather than to this
    // object.
    lvHist = new QTreeWidget(parent);
    lvHist->setObjectName(QStringLiteral("lvHist"));
    lvHist->setRootIsDecorated(false);
    lvHist->setUniformRowHeights(true);
    lvHist->setAllColumnsShowFocus(true);
    lvHist->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvHist->setHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Время"),
                             QStringLiteral("Мастер"), QStringLiteral("Работы")});
    lvHist->header()->setStretchLastSection(true);
    lvHist->setFixedHeight(90);
    lbHist = new QLabel(parent);
    lbHist->setObjectName(QStringLiteral("lbHist"));
    lbHist->setBuddy(lvHist);
    lvHist->setAccessibleName(QStringLiteral("История"));
    connect(lvHist, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        const int row = lvHist->indexOfTopLevelItem(item);
        // An item that is not top-level gives -1, and the check skips it.
        if (row >= 0 && row < m_history.Works.size())
            Q_EMIT workChosen(m_history.Works.at(row));
    });
}

void TWrkEditClients::Reset(const QVariant& workId)
{
    // Stopping the timers keeps a look-up queued for the previous row from running after the
    // switch.
    m_suggestTimer->stop();
    m_historyTimer->stop();
    m_nameCompleter->popup()->hide();
    m_telCompleter->popup()->hide();
    m_workId = workId;
    showHistory();
}

void TWrkEditClients::typed(TClientField field)
{
    m_field = field;
    m_suggestTimer->start();
}

void TWrkEditClients::suggest()
{
    // m_field holds the field typed last, which decides both the text and the list.
    QLineEdit* field = m_field == TClientField::Name ? m_name : m_tel;
    QCompleter* list = m_field == TClientField::Name ? m_nameCompleter : m_telCompleter;
    try {
        m_found = Clients::Suggest(m_db, field->text(), m_field);
    } catch (const Exception&) {
        // While typing, a database that does not answer only means no suggestions; saving
        // reports it.
        m_found.clear();
    }
    // Cleared even after a failed look-up, so the list never offers stale rows.
    m_model->clear();
    for (const TClientSuggestion& s : std::as_const(m_found)) {
        auto* item = new QStandardItem(s.Text());
        item->setData(s.Nm, kNameRole);
        item->setData(s.Tel, kTelRole);
        m_model->appendRow(item);
    }
    // If the field lost focus while the timer waited, no list opens.
    if (m_found.isEmpty() || !field->hasFocus()) {
        list->popup()->hide();
        return;
    }
    // As wide as the longest line, so the count of visits is not cut off.
    QAbstractItemView* popup = list->popup();
    QRect under = field->rect();
    // For example, a field 200 wide, a column of 260, a scroll bar of 15 and a frame of 1 give
    // max(200, 277) = 277.
    under.setWidth(std::max(under.width(), popup->sizeHintForColumn(0) +
                                               popup->verticalScrollBar()->sizeHint().width() +
                                               2 * popup->frameWidth()));
    list->complete(under);
    // No row starts out current after the popup opens.
    popup->setCurrentIndex({});
}

void TWrkEditClients::choose(int row)
{
    if (row < 0 || row >= m_found.size())
        return;
    const TClientSuggestion s = m_found.at(row);
    m_name->setText(s.Nm);
    m_tel->setText(s.Tel);
    // The row's ClntNm and ClntTel fields are written through the editor's callback, not by the
    // line edits.
    m_edit(QStringLiteral("ClntNm"), s.Nm);
    m_edit(QStringLiteral("ClntTel"), s.Tel);
    // A history read already queued by typing would repeat the one below.
    m_historyTimer->stop();
    showHistory();
}

void TWrkEditClients::showHistory()
{
    lvHist->clear();
    try {
        // On failure the list stays cleared and m_history empty, so the activation handler finds
        // no rows.
        m_history = Clients::History(m_db, m_tel->text(), m_workId);
    } catch (const Exception& e) {
        m_history = {};
        lbHist->setText(QStringLiteral("Не удалось прочитать историю: ") + e.message());
        return;
    }
    lbHist->setText(m_history.Visits > 0
                        ? QStringLiteral("История: ") + VisitsText(m_history.Visits)
                        : QStringLiteral("История: визитов нет"));
    for (const TClientWork& w : std::as_const(m_history.Works)) {
        auto* item = new QTreeWidgetItem(lvHist);
        item->setText(0, w.BeginDT.toString(QStringLiteral("dd.MM.yyyy")));
        item->setText(1, w.BeginDT.toString(QStringLiteral("HH:mm")));
        item->setText(2, w.MstrNm);
        item->setText(3, firstLine(w.Txt));
    }
    // The date and time columns fit their text; the last column stretches.
    lvHist->resizeColumnToContents(0);
    lvHist->resizeColumnToContents(1);
}

} // namespace vistemar
