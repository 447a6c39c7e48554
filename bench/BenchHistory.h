#pragma once

#include <QDate>
#include <QString>

namespace vistemar {

class TConnection;

namespace bench {

// Years of a salon's history added to a database by the database itself (a statement per
// table, no row crosses the connection): `works` one-hour works of 20 masters ("История
// 00" ...), eight a day each, on the days before `lastDay`; two messages per work (the
// booking message and the reminder), all sent except those of the last 250 works, which
// wait and are due. On SQLite or PostgreSQL; the server's statistics are renewed after.
void FillHistory(TConnection& db, QDate lastDay, int works);

// Bytes the rows of the program's tables take, and bytes of their indexes (SQLite: pages of
// the file; PostgreSQL: the relations' sizes).
struct TStoredBytes
{
    qint64 rows = 0;
    qint64 indexes = 0;
};
TStoredBytes StoredBytes(TConnection& db);

} // namespace bench
} // namespace vistemar
