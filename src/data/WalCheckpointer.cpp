/*
 * Runs a passive checkpoint of an SQLite write-ahead log on its own thread and connection each
 * interval until the destructor stops it. The mutex guards m_stopping; the loop holds it only
 * while waiting on m_wake, so the destructor's wakeAll ends a wait at once.
 */
#include "WalCheckpointer.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <utility>

namespace vistemar {

TWalCheckpointer::TWalCheckpointer(QString uri, int intervalMs)
    : m_uri(std::move(uri))
    , m_intervalMs(intervalMs)
{
    setObjectName(QStringLiteral("WalCheckpointer"));
}

TWalCheckpointer::~TWalCheckpointer()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    wait();
}

void TWalCheckpointer::run()
{
    // Connection names are process-wide, so each run takes its own.
    static QAtomicInt counter;
    const QString name =
        QStringLiteral("vistemar-checkpoint-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_uri);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        if (db.open()) {
            QSqlQuery q(db);
            QMutexLocker lock(&m_mutex);
            while (!m_stopping) {
                m_wake.wait(&m_mutex, m_intervalMs);
                if (m_stopping)
                    break;
                lock.unlock();
                // PASSIVE: copies what no reader still needs, without waiting for anyone.
                if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
                    qWarning("WAL checkpoint: %s", qPrintable(q.lastError().text()));
                q.finish();
                lock.relock();
            }
        } else {
            qWarning("WAL checkpoint: %s", qPrintable(db.lastError().text()));
        }
        db.close();
    }
    // Called after db leaves scope, so no handle to the connection remains.
    QSqlDatabase::removeDatabase(name);
}

} // namespace vistemar
