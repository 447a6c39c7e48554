#pragma once

#include <QStringList>

namespace vistemar {

class TConnection;

// The health of a database of the program, in plain words for an administrator
// (vistemarctl check), and whether a file is fit to be restored. Reads only.
namespace DbCheck {

struct TReport
{
    QStringList facts;    // what was found: storage, schema version, rows per table
    QStringList problems; // what is wrong, one line each (a long list is cut, with its count)
    bool Sound() const { return problems.isEmpty(); }
};

// The storage's own check (SQLite: integrity_check), the schema version, the rows of every
// table, and rows the program would not have left: works of one master that overlap,
// notifications still waiting or being sent for a work that no longer exists, rows left
// "in progress" (a sending run that ended without its outcome). Notifications that were
// sent, expired or failed keep the number of a deleted work by design and are only counted.
TReport Check(TConnection& c);

// The first table of the first release (tbMstr, tbDT, tbNtf, tbCfg) that the database
// lacks, or an empty text.
QString MissingTable(TConnection& c);

// Why the database cannot be restored (no table of the first release, a damaged file, a
// schema newer than this program), or an empty text when it can.
QString UnfitBackup(TConnection& c);

} // namespace DbCheck
} // namespace vistemar
