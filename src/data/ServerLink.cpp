#include "ServerLink.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <libpq-fe.h>
#include <poll.h>

namespace vistemar {

void SetServerParams(QSqlDatabase& db, const TServerParams& server, int connectTimeoutSeconds)
{
    db.setHostName(server.host);
    if (server.port > 0)
        db.setPort(server.port);
    db.setDatabaseName(server.name);
    db.setUserName(server.user);
    db.setPassword(server.password);
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds));
}

bool ServerLinkKnownLost(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt's driver names the handle after the structure behind PGconn.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return false;
    PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    if (!connection || PQstatus(connection) != CONNECTION_OK)
        return true;
    // Idle, nothing is due from the server; whatever has arrived is a notice, a change
    // notice, or its last word ("terminating connection") before the end of the connection,
    // which is read in a later round.
    for (int round = 0; round < 16; ++round) {
        pollfd p{PQsocket(connection), POLLIN, 0};
        if (p.fd < 0)
            return true;
        if (::poll(&p, 1, 0) <= 0)
            return false;
        if (PQconsumeInput(connection) == 0 || PQstatus(connection) != CONNECTION_OK)
            return true;
    }
    return false;
}

TServerProbe::TServerProbe(const TServerParams& server, int intervalMs, QObject* parent)
    : QThread(parent)
    , m_server(server)
    , m_intervalMs(intervalMs)
{}

TServerProbe::~TServerProbe()
{
    requestInterruption();
    wait();
}

void TServerProbe::run()
{
    static QAtomicInt counter;
    const QString name = QStringLiteral("vistemar-probe-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
    while (!isInterruptionRequested()) {
        for (int waited = 0; waited < m_intervalMs && !isInterruptionRequested(); waited += 100)
            msleep(100);
        if (isInterruptionRequested())
            return;
        bool open = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            SetServerParams(db, m_server, 3);
            open = db.open();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (open) {
            Q_EMIT reachable();
            return;
        }
    }
}

} // namespace vistemar
