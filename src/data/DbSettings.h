#pragma once

#include <QString>

namespace vistemar {

class TIniStore;
class TSealedSecret;

// Where a PostgreSQL database lives. An empty field (or port 0) is left to libpq, which then
// takes the usual PGHOST, PGPORT, PGDATABASE, PGUSER and PGPASSWORD variables or its own
// defaults; an empty password also lets libpq use the user's ~/.pgpass.
struct TServerParams
{
    QString host;
    int port = 0;
    QString name; // database name
    QString user;
    QString password; // never shown, logged or written by the data layer

    // "host:port/name" as the user's messages name the server (no user, no password), with
    // what libpq takes from its environment filled in.
    QString Describe() const;

    bool operator==(const TServerParams&) const = default;
};

enum class TDbDriver {
    SQLite,
    PostgreSQL,
};

// The database of a workstation, from the section "DB" of its settings file:
//   Driver = SQLite (the default) | PostgreSQL
//   Host, Port, Name, User   the server database
//   Pwd                      the password, sealed for the user like the SMTP password
struct TDbSettings
{
    TDbDriver driver = TDbDriver::SQLite;
    TServerParams server;
};

// Reads the section "DB" (a null store gives the defaults); the password is opened with the
// user's key file (TAppFiles::SecretKeyFileName). An unknown driver name throws
// EDatabaseError.
TDbSettings ReadDbSettings(const TIniStore* wsIni, const QString& secretKeyFileName);

// Whether the section "DB" names a PostgreSQL server. Reads no password and never throws: an
// unknown driver is false here and ReadDbSettings' error later.
bool NamesServer(const TIniStore* wsIni);

// The database password of the workstation, opened from its sealed form; empty when none is
// stored or it does not open for this user (libpq then looks for one itself).
QString ReadDbPassword(const TIniStore& wsIni, const TSealedSecret& secret);
// Stores the password sealed for the user; an empty one removes the key. Throws EFileError
// when the key or the file cannot be written.
void WriteDbPassword(TIniStore& wsIni, const TSealedSecret& secret, const QString& password);

} // namespace vistemar
