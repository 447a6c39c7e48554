#pragma once

#include <QString>
#include <exception>
#include <thread>

class QThread;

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

// Opens an SQLite file for reading and writing (OpenSQLiteFile) on a thread of its own, so
// the thread that asked goes on meanwhile: Qt's driver loads, the file is opened, checked
// and set up there. The open connection is then handed to the thread that made this object
// (its driver moved there), which takes it with Take() and alone uses it from then on.
// Nothing else may use the connection's name meanwhile. Needs the application object.
class TSQLiteOpening
{
public:
    TSQLiteOpening(const QString& connectionName, const QString& path);
    // Waits for the thread; a connection opened and not taken is closed and removed.
    ~TSQLiteOpening();
    TSQLiteOpening(const TSQLiteOpening&) = delete;
    TSQLiteOpening& operator=(const TSQLiteOpening&) = delete;

    const QString& Path() const { return m_path; }
    // Waits for the opening: the connection is then the caller's under its name. A failure
    // throws OpenSQLiteFile's EDatabaseError, nothing being left under the name.
    TSQLiteOpened Take();

private:
    void run();

    QString m_connectionName;
    QString m_path;
    QThread* m_ownerThread;
    bool m_taken = false;
    TSQLiteOpened m_opened;
    std::exception_ptr m_failure; // what the opening threw
    std::thread m_thread;
};

} // namespace vistemar
