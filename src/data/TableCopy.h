#pragma once

#include "Schema.h"

namespace vistemar {

class TConnection;

// Copying the salon's rows between two databases of the program, keys kept: an SQLite file
// to the server (vistemarctl copy, restore) and the server to an SQLite file (a backup).
namespace TableCopy {

// Copies every row of one table from `from` to `to` with its key; returns how many. New keys
// of `to` then continue after every key `from` ever gave, also those of deleted rows (a
// notification keeps the number of its deleted work, which no new work may take). Runs in
// the callers' transactions; the table must exist on both and be empty on `to`.
int Rows(TConnection& from, TConnection& to, const Schema::TTableDef& table);

// The tables of Schema::Tables() that `c` holds (a database of an older schema lacks the
// later ones).
QList<Schema::TTableDef> PresentTables(TConnection& c);

// The number of rows of a table.
qint64 Count(TConnection& c, const QString& table);

} // namespace TableCopy
} // namespace vistemar
