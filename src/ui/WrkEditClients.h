#pragma once

#include "data/Clients.h"

#include <QObject>
#include <functional>

class QCompleter;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTimer;
class QTreeWidget;

namespace vistemar {

class TConnection;

// The work editor's client part. Typing into "Имя:" or "Телефон:" offers the known clients
// (Clients::Suggest) in a list under the field; choosing one puts its name and phone into
// both fields and the row. Under the texts, the client's other works by the phone typed
// (Clients::History) with the number of visits; a double click on one asks to show it.
// The look-ups run once the typing has paused: every key stroke restarts a zero timer, so
// keys still waiting in the queue replace the query they would have started.
class TWrkEditClients : public QObject
{
    Q_OBJECT

public:
    // `edit` writes a field of the edited row (the editor's editField). The history's label
    // and list are made here, parented to `parent`, for the editor's layout.
    TWrkEditClients(TConnection& db, QLineEdit* name, QLineEdit* tel,
                    std::function<void(const QString&, const QVariant&)> edit, QWidget* parent);

    QLabel* lbHist; // "История: 5 визитов" / "История: нет других визитов"
    QTreeWidget* lvHist; // date, time, master, text; newest first

    // The row shown anew (the editor's Prepare): the history of its phone, no list open.
    void Reset(const QVariant& workId);
    // The suggestions of the last look-up (what the list shows).
    const QList<TClientSuggestion>& Suggestions() const { return m_found; }
    // The work of the history's row (for the double click).
    TClientWork HistoryWork(int row) const { return m_history.Works.value(row); }

Q_SIGNALS:
    // A double click on a work of the history.
    void workChosen(const vistemar::TClientWork& work);

private:
    void typed(TClientField field);
    void suggest();
    void choose(int row);
    void showHistory();

    TConnection& m_db;
    QLineEdit* m_name;
    QLineEdit* m_tel;
    std::function<void(const QString&, const QVariant&)> m_edit;
    QCompleter* m_nameCompleter;
    QCompleter* m_telCompleter;
    QStandardItemModel* m_model; // the suggestions' texts, shared by both lists
    QTimer* m_suggestTimer;
    QTimer* m_historyTimer;
    TClientField m_field = TClientField::Phone;
    QList<TClientSuggestion> m_found;
    QVariant m_workId;
    TClientHistory m_history;
};

} // namespace vistemar
