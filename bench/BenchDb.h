#pragma once

#include "core/AppFiles.h"
#include "data/DbSettings.h"

#include <QString>
#include <optional>

class QCommandLineParser;

namespace vistemar {

class TConnection;

namespace bench {

// The database a benchmark fills and measures: a new SQLite file, or with --pg-host a new
// database of its own on a PostgreSQL server, dropped again when the object goes. The
// password is never an option: libpq takes it from PGPASSWORD (or ~/.pgpass).
//
//   --pg-host H   the server (a host name, an address or a socket folder)
//   --pg-port P   its port
//   --pg-user U   a role that may create databases
class TBenchDb
{
public:
    static void AddOptions(QCommandLineParser& parser);
    // Reads the options; `dir` is a folder of the run's own that keeps the SQLite file and
    // the workstation settings file.
    TBenchDb(const QCommandLineParser& parser, const QString& dir);
    ~TBenchDb();
    TBenchDb(const TBenchDb&) = delete;
    TBenchDb& operator=(const TBenchDb&) = delete;

    bool OnServer() const { return m_server.has_value(); }
    // The server database, on the server; its password is libpq's to find.
    const std::optional<TServerParams>& Server() const { return m_server; }
    // "SQLite" or "PostgreSQL host:port/name".
    QString Describe() const;

    // Creates the empty database with the program's tables and connects `c` to it.
    void Create(TConnection& c);
    // The program's files: the SQLite file, or a workstation settings file whose section
    // "DB" names the server database without a password, as a workstation that leaves the
    // password to libpq has it. TDM::ConnectDB reaches the database through them.
    TAppFiles& Files() { return m_files; }

private:
    TAppFiles m_files;
    std::optional<TServerParams> m_server; // the benchmark's database on the server
    bool m_created = false;
};

} // namespace bench
} // namespace vistemar
