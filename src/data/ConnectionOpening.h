#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QThread;

namespace vistemar {

// Opens a named QSqlDatabase connection on a thread of its own, so the thread that asked goes
// on meanwhile (Qt's driver loads, the database is opened and set up there). The open
// connection is then handed to the thread that made this object (its driver moved there, as
// QSqlDatabase::moveToThread of later Qt versions does), which takes it with Take() and alone
// uses it from then on. Nothing else may use the connection's name meanwhile.
class TConnectionOpening
{
public:
    // `open` runs on the thread: it opens the connection under `connectionName` and returns
    // true, or leaves nothing under the name and returns false or throws.
    TConnectionOpening(const QString& connectionName, std::function<bool()> open);
    // Waits for the thread; a connection opened and not taken is closed and removed.
    ~TConnectionOpening();
    TConnectionOpening(const TConnectionOpening&) = delete;
    TConnectionOpening& operator=(const TConnectionOpening&) = delete;

    // Waits for the opening and rethrows what `open` threw. True: the connection is the
    // caller's under its name.
    bool Take();

private:
    void run();

    QString m_connectionName;
    std::function<bool()> m_open;
    QThread* m_owner;
    bool m_opened = false;
    bool m_taken = false;
    std::exception_ptr m_failure;
    std::unique_ptr<QThread> m_thread;
};

} // namespace vistemar
