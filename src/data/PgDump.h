#pragma once

#include "DbSettings.h"

#include <QStringList>

namespace vistemar {

// Debian's pg_dump and pg_restore for a server database's backups in pg_dump's custom
// format: run as processes with the workstation's server parameters (the password in the
// child's environment only, never on a command line). Every failure throws EDatabaseError
// with the tool's own words.
namespace PgDump {

// Whether both tools are installed (found on PATH).
bool Available();
// Whether the file is an archive of pg_dump's custom format.
bool IsDump(const QString& file);

// Dumps the server database into `file` (one snapshot; the workstations go on writing).
void Dump(const TServerParams& server, const QString& file);
// The tables the archive holds, in lower case; throws when pg_restore cannot read it.
QStringList Tables(const QString& file);
// The schema version the archive records (tbVer; 1 for an archive of the first release).
int Version(const QString& file);
// The archive's rows of one table, one text line each as pg_restore writes them
// (tab-separated, \N for a null value).
QStringList Rows(const QString& file, const QString& table);
// Replaces the server database's tables by the archive's, in one transaction.
void Restore(const TServerParams& server, const QString& file);

} // namespace PgDump
} // namespace vistemar
