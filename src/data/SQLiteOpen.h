#pragma once

#include "ConnectionOpening.h"

#include <QString>

namespace vistemar {

enum class TSQLiteMode { ReadWrite, Create, ReadOnly };

// What opening an SQLite file set up: whether the file keeps a write-ahead log, and then the
// file as opened (a file: URI) for the log's copier.
struct TSQLiteOpened
{
    bool writeAheadLog = false;
    QString walUri;
};

// Opens the SQLite file `path` (absolute) as the named QSqlDatabase connection of the calling
// thread, with the name collation, the checks and the settings of the program's connection:
// a file that is missing, in a folder the user may not enter, not a database, or one that
// cannot be written (ReadWrite, Create) throws EDatabaseError "Не удалось открыть базу
// данных ..." with the reason, and leaves nothing under the name. ReadOnly writes nothing.
TSQLiteOpened OpenSQLiteFile(const QString& connectionName, const QString& path, TSQLiteMode mode);

// Opens an SQLite file for reading and writing (OpenSQLiteFile) on a thread of its own
// (TConnectionOpening): Qt's driver loads, the file is opened, checked and set up there.
class TSQLiteOpening
{
public:
    TSQLiteOpening(const QString& connectionName, const QString& path);

    const QString& Path() const { return m_path; }
    // Waits for the opening: the connection is then the caller's under its name. A failure
    // throws OpenSQLiteFile's EDatabaseError, nothing being left under the name.
    TSQLiteOpened Take();

private:
    QString m_path;
    TSQLiteOpened m_opened;
    TConnectionOpening m_opening; // last: its thread uses the members above
};

} // namespace vistemar
