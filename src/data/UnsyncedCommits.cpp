#include "Connection.h"
#include "SQLiteHandle.h"
#include "core/Exceptions.h"

#include <QtGlobal>
#include <sqlite3.h>

namespace vistemar {

namespace {

// Sets SQLite's sync level straight through the driver's handle: the setting takes effect
// when the pragma is compiled, so it cannot be kept prepared, and Qt's query object around
// it cost more than the pragma itself (twice per step of a queue run). False: no handle.
bool setSynchronous(const QSqlDatabase& db, const char* pragma)
{
    sqlite3* sqlite = SQLiteHandle(db);
    if (!sqlite)
        return false;
    if (sqlite3_exec(sqlite, pragma, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(sqlite)));
    return true;
}

} // namespace

TUnsyncedCommits::TUnsyncedCommits(TConnection& connection)
    : m_connection(connection)
{
    // SQLite refuses to change the setting inside a transaction; in rollback-journal mode an
    // unsynced commit could damage the file on a power failure, so it is never used there.
    if (connection.m_unsyncedDepth > 0 || connection.InTransaction()) {
        ++connection.m_unsyncedDepth;
        return;
    }
    if (connection.m_dialect == TSqlDialect::PostgreSQL) {
        // The session's next commits do not wait for the server's disk (its WAL writer syncs
        // them within a second); the server's own setting again at the end. A session that
        // cannot be told so (a connection lost since the last statement, opened again by the
        // next one) just commits synced.
        try {
            connection.execControl(QStringLiteral("SET synchronous_commit TO off"));
            m_set = true;
        } catch (const EDatabaseError&) {
        }
    } else if (connection.m_writeAheadLog) {
        // The log's copier thread syncs the log within about a second.
        if (!setSynchronous(connection.database(), "PRAGMA synchronous = NORMAL"))
            connection.execControl(QStringLiteral("PRAGMA synchronous = NORMAL"));
        m_set = true;
    }
    ++connection.m_unsyncedDepth;
}

TUnsyncedCommits::~TUnsyncedCommits()
{
    --m_connection.m_unsyncedDepth;
    if (!m_set)
        return;
    try {
        if (m_connection.m_dialect == TSqlDialect::PostgreSQL)
            m_connection.execControl(QStringLiteral("RESET synchronous_commit"));
        else if (!setSynchronous(m_connection.database(), "PRAGMA synchronous = FULL"))
            m_connection.execControl(QStringLiteral("PRAGMA synchronous = FULL"));
    } catch (const EDatabaseError& e) {
        qWarning("%s", e.what());
    }
}

} // namespace vistemar
