/*
 * Runs the opening function on its own thread from construction, records its result or exception
 * and, on success, moves the driver to the creating thread. Take() and the destructor both wait
 * for that thread before they read what it wrote.
 */
#include "ConnectionOpening.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QThread>

namespace vistemar {

TConnectionOpening::TConnectionOpening(const QString& connectionName, std::function<bool()> open)
    : m_connectionName(connectionName)
    , m_open(std::move(open))
    , m_owner(QThread::currentThread())
    , m_thread(QThread::create([this] { run(); }))
{
    m_thread->start();
}

TConnectionOpening::~TConnectionOpening()
{
    m_thread->wait();
    if (m_opened && !m_taken) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

bool TConnectionOpening::Take()
{
    m_thread->wait();
    if (m_failure)
        std::rethrow_exception(m_failure);
    // Once taken, the destructor leaves an opened connection to the caller.
    m_taken = true;
    return m_opened;
}

void TConnectionOpening::run()
{
    try {
        m_opened = m_open();
    } catch (...) {
        m_failure = std::current_exception();
        return;
    }
    // The driver is a QObject of this thread until here; its notices need the owner's loop.
    if (m_opened)
        QSqlDatabase::database(m_connectionName, false).driver()->moveToThread(m_owner);
}

} // namespace vistemar
