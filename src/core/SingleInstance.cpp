#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vistemar {

TSingleInstanceLock::TSingleInstanceLock(const QString& runtimeDir)
    : m_fileName(
          QDir(runtimeDir).filePath(QStringLiteral("VistemarIsRunnigrMutex-%1.lock").arg(getuid())))
{}

TSingleInstanceLock::~TSingleInstanceLock()
{
    Release();
}

bool TSingleInstanceLock::TryAcquire()
{
    if (m_fd >= 0)
        return true;
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    m_fd = ::open(QFile::encodeName(m_fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return true;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    return error != EWOULDBLOCK;
}

void TSingleInstanceLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing the descriptor releases the lock
        m_fd = -1;
    }
}

} // namespace vistemar
