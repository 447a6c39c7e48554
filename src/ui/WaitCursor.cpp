/*
 * Mirrors the connection's busy state onto the application's override cursor on the main thread. A
 * watcher thread, started in the constructor, waits on m_changed. When one statement stays busy
 * past kDelayMs, it flushes the X connection so the queued cursor request reaches the server,
 * counts the flush, and then waits for that statement to end. All state the two threads share sits
 * under m_mutex. The destructor sets m_stop and joins the thread.
 */
#include "WaitCursor.h"

#include "data/Connection.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace vistemar {

TWaitCursor::TWaitCursor(TConnection& connection, QObject* parent)
    : QObject(parent)
{
    // Without an X11 application this is null, m_display stays null, and watch then only counts.
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        m_display = x11->connection();
    connect(&connection, &TConnection::busyChanged, this, &TWaitCursor::setBusy);
    // Started last, so every member the thread reads is already initialised.
    m_watcher = std::thread([this] { watch(); });
}

TWaitCursor::~TWaitCursor()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so the watcher cannot miss it between checking its predicate and
        // starting to wait.
        m_stop = true;
    }
    m_changed.notify_all();
    m_watcher.join();
    // A statement cut short by an error still ended with busyChanged(false); nothing to undo.
}

int TWaitCursor::ShownCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_shown;
}

void TWaitCursor::setBusy(bool busy)
{
    {
        const std::lock_guard lock(m_mutex);
        // A repeated value returns early, which keeps each setOverrideCursor paired with one
        // restoreOverrideCursor on Qt's cursor stack.
        if (busy == m_busy)
            return;
        m_busy = busy;
        if (busy)
            ++m_statement;
    }
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    m_changed.notify_all();
}

void TWaitCursor::watch()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stop || m_busy; });
        if (m_stop)
            return;
        // Taken before the timed wait, so a statement that ends and another that begins within
        // kDelayMs counts as ended.
        const quint64 statement = m_statement;
        const bool ended =
            m_changed.wait_for(lock, std::chrono::milliseconds(kDelayMs), [this, statement] {
                return m_stop || !m_busy || m_statement != statement;
            });
        if (m_stop)
            return;
        if (ended)
            continue;
        // The statement still runs: the cursor requests the main thread queued go out now.
        // libxcb may be used from any thread.
        ++m_shown;
        if (m_display)
            xcb_flush(static_cast<xcb_connection_t*>(m_display));
        // Waits for this statement to end, so each slow statement flushes and counts only once.
        m_changed.wait(lock,
                       [this, statement] { return m_stop || !m_busy || m_statement != statement; });
    }
}

} // namespace vistemar
