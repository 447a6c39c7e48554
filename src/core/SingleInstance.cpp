/*
 * Keeps one copy of the program per user and lets a second copy ask the first to show itself.
 * TSingleInstanceLock holds an exclusive flock on a per-user file for as long as its descriptor
 * stays open. The holder listens on a Unix socket beside that file through TInstanceActivation; a
 * second copy calls RequestShow, sends "show" and waits for "shown" until its deadline.
 */
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vistemar {

namespace {

// The request and the answer: one short line each.
constexpr char kShow[] = "show\n";
constexpr char kShown[] = "shown\n";

// The address of the socket; false when the name does not fit into one.
bool socketAddress(const QString& socketName, sockaddr_un& address)
{
    const QByteArray path = QFile::encodeName(socketName);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A name as long as sun_path or longer is refused; the memset keeps at least the last byte
    // zero, ending the path.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    pollfd p{fd, events, 0};
    for (;;) {
        // A negative timeout makes a forever deadline whose remaining time, -1, makes poll wait
        // without limit; after EINTR the wait resumes with what is left.
        const int rc = ::poll(&p, 1, int(deadline.remainingTime()));
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

// The user id in the name gives each user of the computer a lock of their own.
TSingleInstanceLock::TSingleInstanceLock(const QString& runtimeDir)
    : m_fileName(
          QDir(runtimeDir).filePath(QStringLiteral("VistemarIsRunnigrMutex-%1.lock").arg(getuid())))
{}

TSingleInstanceLock::~TSingleInstanceLock()
{
    Release();
}

QString TSingleInstanceLock::SocketName() const
{
    QString name = m_fileName;
    name.chop(int(qstrlen(".lock")));
    return name + QStringLiteral(".sock");
}

bool TSingleInstanceLock::TryAcquire()
{
    if (m_fd >= 0)
        return true;
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    m_fd = ::open(QFile::encodeName(m_fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A lock file that cannot be opened does not stop start-up: true is returned while no lock is
    // held.
    if (m_fd < 0)
        return true;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    // Only EWOULDBLOCK, another copy holding the lock, returns false; any other flock error lets
    // this copy run.
    return error != EWOULDBLOCK;
}

void TSingleInstanceLock::Release()
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing the descriptor releases the lock
        m_fd = -1;
    }
}

TInstanceActivation::TInstanceActivation(QObject* parent)
    : QObject(parent)
{}

TInstanceActivation::~TInstanceActivation()
{
    if (m_listenFd < 0)
        return;
    delete m_notifier;
    ::close(m_listenFd);
    ::unlink(QFile::encodeName(m_socketName).constData());
}

bool TInstanceActivation::Listen(const QString& socketName)
{
    sockaddr_un address;
    // A second Listen on the same object is refused, so only one socket is ever owned.
    if (m_listenFd >= 0 || !socketAddress(socketName, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ::unlink(address.sun_path); // left by a copy that ended without removing it
    // Only the user may connect: the socket is made without rights for anybody else.
    const mode_t oldMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_socketName = socketName;
    // Fires when a client is waiting, and acceptClient then takes it without blocking.
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TInstanceActivation::acceptClient);
    return true;
}

void TInstanceActivation::acceptClient()
{
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, fd] {
        // Disabled and deleted later because the notifier cannot be deleted inside its own signal,
        // and each client is read only once.
        notifier->setEnabled(false);
        notifier->deleteLater();
        readClient(fd);
        ::close(fd);
    });
}

void TInstanceActivation::readClient(int fd)
{
    // The request is one short line written at once; anything else is not ours.
    char buffer[16] = {};
    const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
    // The zeroed buffer makes strcmp work; exactly the 5 bytes of "show\n" count, a longer or
    // split request is ignored.
    if (n != ssize_t(qstrlen(kShow)) || std::strcmp(buffer, kShow) != 0)
        return;
    Q_EMIT showRequested();
    // The reply is best effort; MSG_NOSIGNAL keeps a client that already closed from raising
    // SIGPIPE.
    [[maybe_unused]] const ssize_t sent = ::send(fd, kShown, qstrlen(kShown), MSG_NOSIGNAL);
}

bool TInstanceActivation::RequestShow(const QString& socketName, int timeoutMs)
{
    sockaddr_un address;
    if (!socketAddress(socketName, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    bool shown = false;
    // When no copy listens, connect fails and the result is false at once, with no waiting.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, kShow, qstrlen(kShow), MSG_NOSIGNAL) == ssize_t(qstrlen(kShow)) &&
        waitFor(fd, POLLIN, deadline)) {
        char buffer[16] = {};
        // poll also wakes when the peer hangs up; recv then returns 0 and shown stays false.
        const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, MSG_DONTWAIT);
        shown = n == ssize_t(qstrlen(kShown)) && std::strcmp(buffer, kShown) == 0;
    }
    ::close(fd);
    return shown;
}

} // namespace vistemar
