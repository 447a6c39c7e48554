/*
 * Runs a TNtfRun on a thread of its own while each database step it hands over runs on the thread
 * this object lives in. Hand stores a pointer to the step under the mutex and queues ServeHandOff
 * on that thread's event loop. Await then blocks on m_changed until the step is marked served and
 * rethrows what it threw. ServeHandOff runs the step, wakes the sending thread, and then runs the
 * work the step queued through AfterStep. WaitServing does the same serving in a loop, so the main
 * thread can wait for the run to end without deadlocking against a pending hand-off.
 */
#include "NtfSendThr.h"

#include "frm_DM.h"

#include <QMetaObject>
#include <utility>

namespace vistemar {

TNtfSendThr::TNtfSendThr(TDM& dm, int ntfId)
    : m_run(*dm.DB, ntfId)
{
    setObjectName(QStringLiteral("SendThr"));
    m_run.ViewDS = dm.tbNtf;
    m_run.SmtpSettings = [&dm] { return dm.SmtpSettings(); };
    m_run.MailOptions = dm.NtfMailOptions();
    m_run.AfterRun = [this, &dm](bool restartTimer) {
        dm.NoteSendRun(m_run);
        dm.AfterSendRun(restartTimer);
    };
    m_run.OutcomeDelayed = [&dm](int, const QString& why) { dm.NoteOutcomeDelayed(why); };
    m_run.Synchronize = [this](const std::function<void()>& step) { Synchronize(step); };
    m_run.StartStep = [this](const std::function<void()>& step) { Hand(step); };
    m_run.AwaitStep = [this] { Await(); };
    m_run.Terminated = [this] { return isInterruptionRequested(); };
    // Called from inside a step, so it runs during ServeHandOff on the serving thread; that is why
    // m_afterStep needs no lock.
    m_run.AfterStep = [this](std::function<void()> work) {
        m_afterStep.push_back(std::move(work));
    };
}

TNtfSendThr::~TNtfSendThr()
{
    // The owner stops the run first; this only guards against a thread left running.
    if (isRunning()) {
        requestInterruption();
        // Without serving here, a thread blocked in Await would never be let go, and wait() below
        // would hang.
        WaitServing();
    }
    wait();
}

bool TNtfSendThr::Ended() const
{
    QMutexLocker lock(&m_mutex);
    return m_ended;
}

void TNtfSendThr::run()
{
    m_run.Execute();
    QMutexLocker lock(&m_mutex);
    m_ended = true;
    m_changed.wakeAll();
}

void TNtfSendThr::Synchronize(const std::function<void()>& step)
{
    Hand(step);
    Await();
}

void TNtfSendThr::Hand(const std::function<void()>& step)
{
    QMutexLocker lock(&m_mutex);
    // Only the pointer is kept, so the step must outlive Await; Synchronize's argument does.
    m_pending = &step;
    m_served = false;
    m_error = nullptr;
    // Served by the main thread's event loop, unless WaitServing takes it first.
    QMetaObject::invokeMethod(
        this, [this] { ServeHandOff(); }, Qt::QueuedConnection);
    m_changed.wakeAll();
}

void TNtfSendThr::Await()
{
    QMutexLocker lock(&m_mutex);
    while (!m_served)
        m_changed.wait(&m_mutex);
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

bool TNtfSendThr::ServeHandOff()
{
    const std::function<void()>* step = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        // Clearing the slot makes the step run once, whether the queued call or WaitServing
        // reaches it first; the other finds null and returns false.
        step = std::exchange(m_pending, nullptr);
    }
    if (!step)
        return false;
    std::exception_ptr error;
    try {
        (*step)();
    } catch (...) {
        error = std::current_exception();
    }
    {
        QMutexLocker lock(&m_mutex);
        m_error = error;
        m_served = true;
        m_changed.wakeAll();
    }
    // The thread goes on meanwhile (the next message); the work left never throws out.
    for (std::function<void()>& work : std::exchange(m_afterStep, {})) {
        try {
            work();
        } catch (...) {
        }
    }
    return true;
}

void TNtfSendThr::WaitServing()
{
    for (;;) {
        // Keeps serving back to back until nothing is pending.
        if (ServeHandOff())
            continue;
        QMutexLocker lock(&m_mutex);
        if (m_ended || !isRunning())
            break;
        // The timed wait re-checks isRunning every 100 ms, so a thread that ended without waking
        // still ends the loop.
        if (!m_pending)
            m_changed.wait(&m_mutex, 100);
    }
    wait();
}

} // namespace vistemar
