#include "ChangeChannel.h"
#include "Connection.h"
#include "core/Exceptions.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimer>

// Change notices between workstations: sent after a stored change, watched by the program.

namespace vistemar {

namespace {

// The channel of change notices between workstations on a server database.
const QString kChangeChannel = QStringLiteral("vistemar_change");

} // namespace

const QString& ChangeChannel()
{
    return kChangeChannel;
}

void TConnection::NotifyChange(const QString& table)
{
    if (m_dialect != TSqlDialect::PostgreSQL)
        return;
    TParams p;
    p.Set(QStringLiteral("c"), kChangeChannel);
    p.Set(QStringLiteral("t"), table);
    try {
        // Kept prepared: a notice follows every stored change (one round trip each).
        ExecuteKept(QStringLiteral("SELECT pg_notify(:c, :t)"), p);
    } catch (const EDatabaseError&) {
        // Outside a transaction the change itself is stored: a lost notice only means the
        // other workstations see it at their next refresh. Inside one, the error stands.
        if (InTransaction())
            throw;
    }
}

void TConnection::WatchChanges(bool watch)
{
    if (watch == m_watching)
        return;
    m_watching = watch;
    if (watch) {
        startWatching();
        return;
    }
    if (m_pollTimer)
        m_pollTimer->stop();
    if (Connected() && m_dialect == TSqlDialect::PostgreSQL)
        database().driver()->unsubscribeFromNotification(kChangeChannel);
}

void TConnection::startWatching()
{
    if (!m_watching || !Connected())
        return;
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        connect(m_pollTimer, &QTimer::timeout, this, &TConnection::pollWatched);
    }
    if (m_dialect == TSqlDialect::PostgreSQL) {
        QSqlDriver* driver = database().driver();
        disconnect(driver, &QSqlDriver::notification, this, &TConnection::onNotification);
        connect(driver, &QSqlDriver::notification, this, &TConnection::onNotification);
        if (!driver->subscribedToNotifications().contains(kChangeChannel))
            driver->subscribeToNotification(kChangeChannel);
        // The server's notices come by themselves; the timer looks after the connection.
        m_pollTimer->setInterval(kProbeIntervalMs);
        m_pollTimer->start();
        return;
    }
    m_pollTimer->setInterval(500);
    m_changeCounter = changeCounter();
    m_pollTimer->start();
}

qint64 TConnection::changeCounter()
{
    // Moves whenever another connection commits a change to the file; one page read at most.
    QSqlQuery q(database());
    return q.exec(QStringLiteral("PRAGMA data_version")) && q.next() ? q.value(0).toLongLong() : -1;
}

void TConnection::pollWatched()
{
    if (m_dialect == TSqlDialect::PostgreSQL) {
        // A server that went away while the program was idle is noticed within seconds.
        checkServerLink();
        return;
    }
    if (InTransaction() || !Connected())
        return;
    const qint64 counter = changeCounter();
    if (counter < 0 || counter == m_changeCounter)
        return;
    m_changeCounter = counter;
    Q_EMIT changedElsewhere(QString());
}

void TConnection::onNotification(const QString& name, QSqlDriver::NotificationSource source,
                                 const QVariant& payload)
{
    if (name != kChangeChannel || source == QSqlDriver::SelfSource)
        return;
    Q_EMIT changedElsewhere(payload.toString());
}

} // namespace vistemar
