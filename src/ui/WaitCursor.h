#pragma once

#include <QObject>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vistemar {

class TConnection;

// The wait cursor over the program's windows while a statement of the connection waits:
// for another workstation's write lock, or for a slow server. Follows the connection's
// busyChanged signal on the main thread.
//
// The main thread is blocked inside the statement, so a cursor it sets would reach the
// display only after the statement (an X client's requests leave when its event loop runs).
// A watcher thread therefore sends the pending requests to the X server once a statement has
// run for kDelayMs; a quick statement's wait cursor and its end leave together and show
// nothing. Without an X display the cursor shows when the event loop runs.
class TWaitCursor : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDelayMs = 150;

    explicit TWaitCursor(TConnection& connection, QObject* parent = nullptr);
    ~TWaitCursor() override;

    // How many slow statements have shown the cursor (for tests).
    int ShownCount() const;

private:
    void setBusy(bool busy);
    void watch();

    void* m_display = nullptr; // the X connection, or null
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    quint64 m_statement = 0; // counts the statements begun; guarded by m_mutex
    bool m_busy = false;     // guarded by m_mutex
    bool m_stop = false;     // guarded by m_mutex
    int m_shown = 0;         // guarded by m_mutex
    std::thread m_watcher;
};

} // namespace vistemar
