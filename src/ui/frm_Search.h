#pragma once

#include "data/Clients.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QTimer;
class QTreeWidget;

namespace vistemar {

class TConnection;

// The window "Поиск работ": a field "Найти:" matching a client's name, phone digits or a
// work's text over all days (Clients::Search), and the works found as a table (date, time,
// master, client, phone, text), newest first, read again once the typing pauses (a zero
// timer restarted by every key, so keys still queued replace the query). Return in the field
// or on a row, or a double click, hands the work (the current row; the first one from the
// field) to `show` and closes the window. Escape closes it.
class TfrmSearch : public QDialog
{
    Q_OBJECT

public:
    using TShowWork = std::function<void(const TClientWork&)>;
    TfrmSearch(TConnection& db, TShowWork show, QWidget* parent = nullptr);

    QLabel* lbFind;
    QLineEdit* edFind;
    QTreeWidget* lvFound;
    QLabel* lbCount; // "Найдено: 12" / "Ничего не найдено" / the reason the search failed

    // The works shown.
    const QList<TClientWork>& Found() const { return m_found; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search();
    void showRow(int row);

    TConnection& m_db;
    TShowWork m_show;
    QTimer* m_timer;
    QList<TClientWork> m_found;
};

} // namespace vistemar
