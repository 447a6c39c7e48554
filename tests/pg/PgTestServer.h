#pragma once

#include "data/DbSettings.h"

#include <QString>

// The PostgreSQL server of the tests (tests/pg/pgcluster.sh), named by the environment
// variable VISTEMAR_TEST_PG: the server's state file. Without it the tests run on SQLite.
namespace vistemar::test {

// Whether VISTEMAR_TEST_PG names a running test server.
bool PgAvailable();

// An empty database on the test server (Russian collation), owned by the test role: the
// test process's own database, emptied on each call. Returns how the test role reaches it
// over TCP, password included. Also sets PGPASSWORD,
// so that libpq finds the password where the program leaves it to libpq.
TServerParams NewPgDatabase();

// The same server and role with a database name that does not exist, and a wrong password
// (for failure tests).
TServerParams PgRole();

// Runs a script of several statements (a dump of pg_dump) as it is, on a connection of its
// own to `server`: one simple query, without translation or parameters. Throws
// EDatabaseError with the server's words when it fails.
void ExecutePgScript(const TServerParams& server, const QString& script);

// Stops and starts the test server (its data stays). Returns false when the script failed.
bool RestartPg();
// Stops the test server, keeping its data, and starts it again; false when the script failed.
bool HaltPg();
bool ResumePg();

} // namespace vistemar::test
