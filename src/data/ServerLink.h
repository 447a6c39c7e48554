#pragma once

#include "ConnectionOpening.h"
#include "DbSettings.h"

#include <QThread>
#include <thread>

class QSqlDatabase;

namespace vistemar {

// Gives a QPSQL connection the server's address, database, user and password, with a time-out
// in seconds for connecting, and the session's date style (ISO, year first).
void SetServerParams(QSqlDatabase& db, const TServerParams& server, int connectTimeoutSeconds);

// Whether the open server connection (Qt's QPSQL driver) is known to be gone without
// sending anything: libpq has marked it broken, or the server has closed it since the last
// statement (a restart, an administrator ending it) and what already arrived says so. A
// statement run then would fail before it reached the server. Reads only what is there; a
// change notice that arrives with it is handled by the driver after the next statement.
// False for any other driver.
bool ServerLinkKnownLost(const QSqlDatabase& db);

// Waits for a lost server on a thread of its own: every `intervalMs` it opens a short
// connection of its own (a few seconds' time-out), so the main thread never waits for an
// unreachable host, and emits reachable() once one opens; then it ends. Owned by the main
// thread's connection, which opens again when told.
class TServerProbe : public QThread
{
    Q_OBJECT

public:
    TServerProbe(const TServerParams& server, int intervalMs, QObject* parent = nullptr);
    ~TServerProbe() override; // stops and waits for the thread

Q_SIGNALS:
    void reachable();

protected:
    void run() override;

private:
    TServerParams m_server;
    int m_intervalMs;
};

// Loads libpq and the libraries behind it (TLS, Kerberos, LDAP: about twenty, tens of
// milliseconds of loading and relocating) on a thread of its own and leaves them loaded, so
// that Qt's driver finds them in place. Needs no application object: a server workstation
// starts it first thing, before that object is made. The destructor waits for the thread.
class TServerLibraryLoad
{
public:
    TServerLibraryLoad();
    ~TServerLibraryLoad();
    TServerLibraryLoad(const TServerLibraryLoad&) = delete;
    TServerLibraryLoad& operator=(const TServerLibraryLoad&) = delete;

private:
    std::thread m_thread;
};

// Opens a named QPSQL connection on a thread of its own (TConnectionOpening): the driver
// and libpq's libraries load, the server's hand-shake and the driver's set-up of the session
// run there.
class TServerOpening
{
public:
    TServerOpening(const QString& connectionName, const TServerParams& server,
                   int connectTimeoutSeconds);

    const TServerParams& Server() const { return m_server; }
    enum class TOutcome { Open, NoDriver, Failed };
    // Waits for the opening. Open: the connection is the caller's under its name. Failed:
    // `error` has the driver's words, nothing is left under the name.
    TOutcome Take(QString* error);

private:
    bool open(const QString& connectionName, int connectTimeoutSeconds);

    TServerParams m_server;
    TOutcome m_outcome = TOutcome::Failed;
    QString m_error;
    TConnectionOpening m_opening; // last: its thread uses the members above
};

} // namespace vistemar
