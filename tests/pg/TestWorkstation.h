#pragma once

#include "core/AppFiles.h"
#include "data/DbSettings.h"

#include <QProcessEnvironment>
#include <QString>

// A workstation of a test on a fresh database, on SQLite or, with VISTEMAR_TEST_PG, on the
// PostgreSQL test server: for tests that run once on each, with processes of their own
// sharing the database as workstations do.
namespace vistemar {
class TConnection;
}

namespace vistemar::test {

// A fresh case folder holding the workstation file "cfg/Vistemar.ini", the user's folder
// "user/" and a new database with the schema: on the test server when VISTEMAR_TEST_PG names
// one (the section "DB" of the workstation file names it, the password sealed with the
// user's key, as the program keeps it), else the SQLite file "Vistemar.mdb" of the folder.
// Throws when the database cannot be made, and when VISTEMAR_TEST_PG is set but names no
// running server (a server test never passes on SQLite instead).
TAppFiles NewWorkstation(const QString& caseName);

// The same with the database of the first release instead of a new one (the fixtures in
// tests/data/fixtures: the SQLite file copied, or the server dump loaded), schema version 1.
TAppFiles NewFirstReleaseWorkstation(const QString& caseName);

// Every stored row of the salon's tables (Schema::Tables()) as text, in key order: "table|
// value|value..." with NULL for a null value; a table the database lacks as "table missing".
QStringList StoredRows(TConnection& connection);

// Names `server` in the section "DB" of a workstation file, its password sealed with the
// key file `secretKeyFileName`, as a workstation on that server keeps it.
void WriteServerDbSettings(TIniStore& wsIni, const QString& secretKeyFileName,
                           const TServerParams& server);

// This process's environment in which another process finds the same workstation through
// LoadTimeSetup (VISTEMAR_DB, VISTEMAR_CFG_DIR, VISTEMAR_USER_DIR). PGPASSWORD is left out,
// so that the other process reaches the server with the sealed password only.
QProcessEnvironment WorkstationEnvironment(const TAppFiles& files);

} // namespace vistemar::test
