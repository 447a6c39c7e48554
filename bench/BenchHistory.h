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

// Pieces shared by the generators that make rows by the database itself.
// `count` masters "<prefix> 00", "<prefix> 01" ...; returns the first one's key (the others
// follow it). Inside the caller's transaction.
int InsertMasters(TConnection& db, const QString& prefix, int count);
// A series i = 0 .. :n - 1: `with` goes before the INSERT, `from` after its SELECT's columns.
struct TSeriesSql
{
    QString with;
    QString from;
};
TSeriesSql SeriesSql(bool lite);
// The date-time `hours` (an SQL expression) hours after the parameter :start.
QString HoursAfterStart(bool lite, const QString& hours);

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
