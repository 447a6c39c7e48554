#include "ServerLink.h"

#include "DbErrors.h"

#include <QAtomicInt>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <poll.h>

namespace vistemar {

namespace {

// The few libpq calls this file makes, taken from the libpq that Qt's QPSQL driver has
// loaded: the program is not linked with libpq, so a workstation on an SQLite file never
// loads it and the libraries it pulls in (TLS, Kerberos, LDAP).
struct TLibPq
{
    decltype(&PQstatus) status = nullptr;
    decltype(&PQsocket) socket = nullptr;
    decltype(&PQconsumeInput) consumeInput = nullptr;
    bool Resolved() const { return status && socket && consumeInput; }
};

// Null until a driver has loaded libpq; resolved once, then kept (libpq stays loaded).
const TLibPq* libPq()
{
    static const TLibPq* resolved = nullptr;
    static QBasicMutex mutex;
    const QMutexLocker lock(&mutex);
    if (resolved)
        return resolved;
    void* library = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    static TLibPq pq;
    pq.status = reinterpret_cast<decltype(&PQstatus)>(::dlsym(library, "PQstatus"));
    pq.socket = reinterpret_cast<decltype(&PQsocket)>(::dlsym(library, "PQsocket"));
    pq.consumeInput =
        reinterpret_cast<decltype(&PQconsumeInput)>(::dlsym(library, "PQconsumeInput"));
    if (pq.Resolved())
        resolved = &pq;
    else
        ::dlclose(library);
    return resolved;
}

} // namespace

void SetServerParams(QSqlDatabase& db, const TServerParams& server, int connectTimeoutSeconds)
{
    db.setHostName(server.host);
    if (server.port > 0)
        db.setPort(server.port);
    db.setDatabaseName(server.name);
    db.setUserName(server.user);
    db.setPassword(server.password);
    // Date-times travel as "yyyy-MM-dd HH:mm:ss" whatever the server's default style: the
    // style comes with the start-up packet, so the session needs no statement of its own
    // for it (Qt's driver sets the ISO output format and keeps the order).
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;options='-c DateStyle=ISO,YMD'")
                             .arg(connectTimeoutSeconds));
}

bool ServerLinkKnownLost(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt's driver names the handle after the structure behind PGconn.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return false;
    PGconn* connection = *static_cast<PGconn* const*>(handle.constData());
    const TLibPq* pq = libPq();
    if (!pq)
        return false; // cannot tell: the statement will say
    if (!connection || pq->status(connection) != CONNECTION_OK)
        return true;
    // Idle, nothing is due from the server; whatever has arrived is a notice, a change
    // notice, or its last word ("terminating connection") before the end of the connection,
    // which is read in a later round.
    for (int round = 0; round < 16; ++round) {
        pollfd p{pq->socket(connection), POLLIN, 0};
        if (p.fd < 0)
            return true;
        if (::poll(&p, 1, 0) <= 0)
            return false;
        if (pq->consumeInput(connection) == 0 || pq->status(connection) != CONNECTION_OK)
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

TServerLibraryLoad::TServerLibraryLoad()
    : m_thread([] {
        // The handle is kept on purpose: the library stays for the driver.
        ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    })
{}

TServerLibraryLoad::~TServerLibraryLoad()
{
    m_thread.join();
}

TServerOpening::TServerOpening(const QString& connectionName, const TServerParams& server,
                               int connectTimeoutSeconds)
    : m_server(server)
    , m_opening(connectionName, [this, connectionName, connectTimeoutSeconds] {
        return open(connectionName, connectTimeoutSeconds);
    })
{}

TServerOpening::TOutcome TServerOpening::Take(QString* error)
{
    m_opening.Take();
    if (error)
        *error = m_error;
    return m_outcome;
}

bool TServerOpening::open(const QString& connectionName, int connectTimeoutSeconds)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        m_outcome = TOutcome::NoDriver;
        return false;
    }
    SetServerParams(db, m_server, connectTimeoutSeconds);
    if (!db.open()) {
        m_error = DbErrorText(db.lastError());
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        m_outcome = TOutcome::Failed;
        return false;
    }
    m_outcome = TOutcome::Open;
    return true;
}

} // namespace vistemar
