#include "Connection.h"
#include "core/Exceptions.h"

#include <QtGlobal>

namespace vistemar {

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
        m_connection.execControl(m_connection.m_dialect == TSqlDialect::PostgreSQL
                                     ? QStringLiteral("RESET synchronous_commit")
                                     : QStringLiteral("PRAGMA synchronous = FULL"));
    } catch (const EDatabaseError& e) {
        qWarning("%s", e.what());
    }
}

} // namespace vistemar
