#pragma once

#include "NtfRun.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <exception>
#include <functional>
#include <vector>

namespace vistemar {

class TDM;

// The sending thread of the data module: a TNtfRun on a thread of its own, whose database
// steps run on the main thread through a synchronous hand-off (the connection, the datasets
// and the view belong to the main thread). Created, started, stopped and freed on the main
// thread by TDM::StartSendThr and TDM::StopSendThr; it does not free itself.
//
// A hand-off is served by the main thread's event loop, or by WaitServing while the main
// thread waits for the thread to end, so the two never wait for each other. What a step
// leaves for later (TNtfRun::AfterStep) runs right after the thread was let go, within the
// same serving.
class TNtfSendThr : public QThread
{
    Q_OBJECT

public:
    // `ntfId` 0: a queue run; otherwise the run for that one row.
    TNtfSendThr(TDM& dm, int ntfId);
    ~TNtfSendThr() override;

    TNtfRun& Run() { return m_run; }

    // True once the run is over (its last hand-off done); the thread returns at once.
    bool Ended() const;

    // Main thread: runs the hand-off the thread waits for, if any; true when one ran.
    bool ServeHandOff();
    // Main thread: waits until the run is over, running its hand-offs meanwhile (and nothing
    // else: the windows do not react until then).
    void WaitServing();

protected:
    void run() override;

private:
    // Sending thread: hands the step to the main thread and waits until it has run.
    void Synchronize(const std::function<void()>& step);
    // Sending thread: hands the step over (it must live until awaited) and returns at once;
    // Await waits until it has run and rethrows its exception.
    void Hand(const std::function<void()>& step);
    void Await();

    TNtfRun m_run;
    mutable QMutex m_mutex;
    QWaitCondition m_changed; // a hand-off was asked for or done, or the run is over
    const std::function<void()>* m_pending = nullptr;
    bool m_served = false;
    std::exception_ptr m_error;
    bool m_ended = false;
    // What the step being served left to run once the thread goes on (main thread only).
    std::vector<std::function<void()>> m_afterStep;
};

} // namespace vistemar
