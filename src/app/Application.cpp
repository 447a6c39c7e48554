/*
 * Reports errors that escape event handlers on standard error and in a message box, reports a
 * window's first paint once, and turns termination signals into a Qt signal. The signal handler
 * only writes the signal number as one byte into a socket pair; a socket notifier on the main
 * thread reads that byte and emits terminationRequested, so no Qt code runs inside the handler.
 */
#include "Application.h"

#include "core/Exceptions.h"
#include "ui/MessageDlg.h"

#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace vistemar {

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int signalNumber)
{
    // errno is saved and restored because write may change it while the interrupted code still
    // depends on it.
    const int saved = errno;
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        ShowError(e.message());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
    // Reached only after a caught error: the event counts as unhandled and the event loop goes on.
    return false;
}

void ShowError(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    // A message box needs a widget application; under a bare core application the text goes to
    // standard error only.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        MessageDlg(QApplication::activeWindow(), QMessageBox::Critical, message);
}

namespace {

class TFirstPaintWatcher : public QObject
{
public:
    TFirstPaintWatcher(QWidget* window, std::function<void()> done)
        : QObject(window)
        , m_done(std::move(done))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Reported from the event loop, after the paint has been completed.
            QTimer::singleShot(0, this, [this] {
                m_done();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_done;
};

} // namespace

void LogFirstPaint(QWidget* window, std::function<void()> done)
{
    new TFirstPaintWatcher(window, std::move(done));
}

TTerminationSignals::TTerminationSignals(QObject* parent)
    : QObject(parent)
{
    // If the socket pair cannot be made, no handlers are installed and the signals keep their
    // default actions.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TTerminationSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

TTerminationSignals::~TTerminationSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
    for (int& fd : g_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TTerminationSignals::readSignal()
{
    char byte = 0;
    if (::read(g_signalPipe[0], &byte, 1) == 1)
        Q_EMIT terminationRequested(int(byte));
}

} // namespace vistemar
