#pragma once

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

struct sqlite3;

namespace vistemar {

// SQLite's own handle behind a QSQLITE connection, for what Qt's driver does not offer;
// null for another driver or a connection not open. Only the connection's thread uses it.
inline sqlite3* SQLiteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace vistemar
