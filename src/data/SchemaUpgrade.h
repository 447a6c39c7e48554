#pragma once

#include "core/Exceptions.h"

namespace vistemar {

class TConnection;

// The schema version of the shared database and the upgrades that bring an older database
// to the version of this program.
//
// The version is kept in the one-row table tbVer (column Ver). A database of the first
// release has no tbVer: it is version 1 when it holds tbMstr. A database without the tables
// is version 0 and is not upgraded (opening its datasets names the missing table).
// Schema::Create makes version 1 and upgrades it, so a new database and an upgraded old one
// are built by the same statements.
//
// Adding a step (version N):
//   1. write `void toVersionN(TConnection& c)` in SchemaUpgrade.cpp that turns version N-1
//      into N on both dialects (branch on c.Dialect() where the statements differ); it runs
//      inside the upgrade's transaction, never commits, and keeps every stored row;
//   2. append {N, toVersionN} to kSteps there and raise CurrentVersion below to N;
//   3. new tables whose rows a copy must carry go into Schema::Tables();
//   4. the upgrade test (tests/data/tst_schemaupgrade.cpp) checks the new step against the
//      fixture database of the first release.
namespace SchemaUpgrade {

inline constexpr int CurrentVersion = 4;

// The version the database records (see above). Reads only.
int Version(TConnection& connection);

struct TUpgradeResult
{
    int from = 0; // the version found
    int to = 0;   // the version left (CurrentVersion, or 0 for a database without tables)
    bool Changed() const { return from != to; }
};

// Brings the database to CurrentVersion: every missing step in order, and the new version,
// in one write transaction (a savepoint inside a caller's), so a failing step leaves the
// database as it was. The version is read again under the write lock: of two workstations
// starting at once on an old database, one upgrades and the other finds it done. A database
// already at CurrentVersion is only read. A database newer than this program throws
// ESchemaTooNew and is not touched.
TUpgradeResult Upgrade(TConnection& connection);

} // namespace SchemaUpgrade

// The database was made by a newer program: this one does not know its tables. The message
// is for the user.
class ESchemaTooNew : public EDatabaseError
{
public:
    ESchemaTooNew(const QString& databaseName, int version);
    int version() const { return m_version; }

private:
    int m_version;
};

} // namespace vistemar
