#pragma once

#include "DbSettings.h"

#include <QThread>

class QSqlDatabase;

namespace vistemar {

// Gives a QPSQL connection the server's address, database, user and password, with a time-out
// in seconds for connecting.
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

} // namespace vistemar
