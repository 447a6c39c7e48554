#pragma once

#include <QString>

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

private:
    QString m_fileName;
    int m_fd = -1;
};

} // namespace vistemar
