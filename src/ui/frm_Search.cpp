/*
 * Builds the search dialog and runs its query. Every edit of the find field restarts a
 * single-shot, zero-interval timer, and its timeout calls search, which replaces the table and the
 * count label with the result of Clients::Search. An event filter on the field lets Return run a
 * pending search at once and then open the current row, or row 0 if there is none; it also lets
 * Down move focus into the table. showRow copies the chosen work, accepts the dialog and only then
 * hands the copy to the show callback, so the callback runs after accept().
 */
#include "frm_Search.h"

#include "core/Exceptions.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vistemar {

TfrmSearch::TfrmSearch(TConnection& db, TShowWork show, QWidget* parent)
    : QDialog(parent)
    , m_db(db)
    , m_show(std::move(show))
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Поиск работ"));
    setAccessibleName(windowTitle());

    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setMaxLength(255);
    edFind->setAccessibleName(QStringLiteral("Найти"));
    edFind->setClearButtonEnabled(true);
    lbFind = new QLabel(QStringLiteral("Найти:"), this);
    lbFind->setObjectName(QStringLiteral("lbFind"));
    lbFind->setBuddy(edFind);
    edFind->setPlaceholderText(QStringLiteral("имя, телефон или текст работы"));

    lvFound = new QTreeWidget(this);
    lvFound->setObjectName(QStringLiteral("lvFound"));
    lvFound->setAccessibleName(QStringLiteral("Найденные работы"));
    lvFound->setRootIsDecorated(false);
    lvFound->setUniformRowHeights(true);
    lvFound->setAllColumnsShowFocus(true);
    lvFound->setHeaderLabels({QStringLiteral("Дата"), QStringLiteral("Время"),
                              QStringLiteral("Мастер"), QStringLiteral("Клиент"),
                              QStringLiteral("Телефон"), QStringLiteral("Работы")});
    lvFound->header()->setStretchLastSection(true);
    lbCount = new QLabel(this);
    lbCount->setObjectName(QStringLiteral("lbCount"));

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(lbFind);
    findRow->addWidget(edFind, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(findRow);
    layout->addWidget(lvFound, 1);
    layout->addWidget(lbCount);
    resize(760, 420);

    // A zero interval still defers the search to the event loop, so a burst of queued text changes
    // keeps restarting the timer and only the last text is searched.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &TfrmSearch::search);
    connect(edFind, &QLineEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
    // Rows and m_found are filled together in the same order by search, so the item's top-level
    // index is also its index in m_found.
    connect(lvFound, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { showRow(lvFound->indexOfTopLevelItem(item)); });
    edFind->installEventFilter(this);
    edFind->setFocus();
}

bool TfrmSearch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edFind && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // What was typed last is searched first, so Return never shows an older list.
            if (m_timer->isActive()) {
                m_timer->stop();
                search();
            }
            // With no current item, indexOfTopLevelItem gives -1 and the first row is opened; with
            // an empty list, showRow ignores row 0.
            const int current = lvFound->indexOfTopLevelItem(lvFound->currentItem());
            showRow(current >= 0 ? current : 0);
            return true;
        }
        // Down moves into the table only when it has rows; otherwise the key reaches the field as
        // usual.
        if (key == Qt::Key_Down && lvFound->topLevelItemCount() > 0) {
            lvFound->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSearch::search()
{
    // The table is cleared before the query, so a failed search leaves no stale rows, and m_found
    // is cleared so showRow cannot open a work that is no longer listed.
    lvFound->clear();
    try {
        m_found = Clients::Search(m_db, edFind->text());
    } catch (const Exception& e) {
        m_found.clear();
        lbCount->setText(QStringLiteral("Не удалось выполнить поиск: ") + e.message());
        return;
    }
    for (const TClientWork& w : std::as_const(m_found)) {
        auto* item = new QTreeWidgetItem(lvFound);
        item->setText(0, w.BeginDT.toString(QStringLiteral("dd.MM.yyyy")));
        item->setText(1, w.BeginDT.toString(QStringLiteral("HH:mm")));
        item->setText(2, w.MstrNm);
        item->setText(3, w.ClntNm);
        item->setText(4, w.ClntTel);
        // Only the first line of the text is shown; section(…, 0, 0) returns the whole text when
        // it has no newline.
        item->setText(5, w.Txt.section(QLatin1Char('\n'), 0, 0));
    }
    // The last column stretches (set in the constructor), so only the first five are fitted to
    // their contents.
    for (int c = 0; c < 5; ++c)
        lvFound->resizeColumnToContents(c);
    if (!m_found.isEmpty())
        lvFound->setCurrentItem(lvFound->topLevelItem(0));
    // A blank query clears the count. A list as long as Clients::MaxWorks or longer is reported as
    // cut at that limit rather than as a full count.
    if (edFind->text().trimmed().isEmpty())
        lbCount->clear();
    else if (m_found.isEmpty())
        lbCount->setText(QStringLiteral("Ничего не найдено"));
    else if (m_found.size() >= Clients::MaxWorks)
        lbCount->setText(
            QStringLiteral("Показаны первые %1 работ, уточните поиск").arg(Clients::MaxWorks));
    else
        lbCount->setText(QStringLiteral("Найдено: %1").arg(m_found.size()));
}

void TfrmSearch::showRow(int row)
{
    if (row < 0 || row >= m_found.size())
        return;
    // The work is copied, so the callback gets a value of its own rather than a reference into
    // m_found.
    const TClientWork work = m_found.at(row);
    accept();
    if (m_show)
        m_show(work);
}

} // namespace vistemar
