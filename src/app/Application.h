#pragma once

#include <QApplication>
#include <functional>

namespace vistemar {

// The application object. An error that escapes an event handler is shown in a message
// box with its text, and the program goes on.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so the program can
// end in order when the system asks it to.
class TTerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TTerminationSignals(QObject* parent = nullptr);
    ~TTerminationSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();
};

// Shows an error the way unhandled errors are shown: a message box and standard error.
void ShowError(const QString& message);

// Calls `done` once, after the window has been painted for the first time.
void LogFirstPaint(QWidget* window, std::function<void()> done);

} // namespace vistemar
