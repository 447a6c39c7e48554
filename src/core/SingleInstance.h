#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace vistemar {

// The guard that lets one copy of the program run per user: an exclusive advisory lock on
// a file in the user's runtime folder. The system releases the lock when the process ends
// in any way, so a crashed copy never blocks the next start.
class TSingleInstanceLock
{
public:
    // The lock file of the current user in the given folder.
    explicit TSingleInstanceLock(const QString& runtimeDir);
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    // True when this process now holds the lock; false when another copy holds it. A lock
    // file that cannot be created counts as free, so a broken folder never keeps the
    // program from starting.
    bool TryAcquire();
    void Release();
    const QString& FileName() const { return m_fileName; }
    // The local socket beside the lock on which the copy holding it is asked to show its
    // window (TInstanceActivation).
    QString SocketName() const;

private:
    QString m_fileName;
    int m_fd = -1;
};

// How a second start reaches the copy that runs: a Unix-domain socket of the user beside
// the lock file. The copy holding the lock listens (main thread, needs its event loop); a
// later start of the same user, which finds the lock taken, asks it to show its window and
// ends. The socket is the user's alone (mode 0600 in the user's runtime folder).
class TInstanceActivation : public QObject
{
    Q_OBJECT

public:
    explicit TInstanceActivation(QObject* parent = nullptr);
    ~TInstanceActivation() override;

    // Listens on the socket; call it only while holding the lock, which makes any socket
    // file found there a leftover of a copy that has ended. False when the socket cannot be
    // made (the copy then simply cannot be reached).
    bool Listen(const QString& socketName);

    // Asks the copy listening on the socket to show its window and waits up to `timeoutMs`
    // for its answer. False when nobody listens there or no answer came. Blocking; needs no
    // event loop and no application object.
    static bool RequestShow(const QString& socketName, int timeoutMs);

Q_SIGNALS:
    // Another start asked this copy to show its window.
    void showRequested();

private:
    void acceptClient();
    void readClient(int fd);

    int m_listenFd = -1;
    QString m_socketName;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vistemar
