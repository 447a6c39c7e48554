#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

namespace vistemar {

// Copies an SQLite file's write-ahead log into the file, on a thread and a connection of its
// own, every `intervalMs`. The copy ends with syncs of the log and the file that can take
// tens of milliseconds; done here they never hold up the thread that commits (the program's
// main thread). A copy that finds the file busy leaves the rest to the next round; it never
// waits for a lock.
class TWalCheckpointer : public QThread
{
public:
    // `uri`: the file as the committing connection opened it (a file: URI).
    explicit TWalCheckpointer(QString uri, int intervalMs = 1000);
    // Stops the thread and waits for its current copy.
    ~TWalCheckpointer() override;
    TWalCheckpointer(const TWalCheckpointer&) = delete;
    TWalCheckpointer& operator=(const TWalCheckpointer&) = delete;

protected:
    void run() override;

private:
    const QString m_uri;
    const int m_intervalMs;
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stopping = false;
};

} // namespace vistemar
