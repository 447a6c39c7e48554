// The data module's daily backup: on the workstation that processes the queue, once a day
// after a sending run, on a thread of its own so the program goes on meanwhile.

#include "Backup.h"
#include "core/Clock.h"
#include "core/Exceptions.h"
#include "frm_DM.h"

#include <QLoggingCategory>
#include <memory>

namespace vistemar {

namespace {

Q_LOGGING_CATEGORY(lcBackup, "vistemar.backup", QtInfoMsg)

// What the backup's thread hands back to the main thread.
struct TBackupOutcome
{
    QString file;
    QString error;
    QString note; // why pg_dump was not used
};

} // namespace

bool TDM::IsDailyBackupRunning() const
{
    // A thread object kept after it finished counts as not running, so a new backup may start.
    return m_backupThr && !m_backupThr->isFinished();
}

void TDM::StartDailyBackup()
{
    if (IsDailyBackupRunning())
        return;
    // A finished thread from an earlier run is waited for and freed before a new one replaces it.
    if (m_backupThr) {
        m_backupThr->wait();
        m_backupThr.reset();
    }
    Backup::TDailyJob job;
    try {
        job = Backup::DailyJob(m_files);
    } catch (const Exception& e) {
        // A failure to build the job is reported the same way as a failed run, so the notice shows
        // it.
        dailyBackupEnded({}, e.message());
        return;
    }
    // Nothing is started when the folder already holds today's backup.
    if (Backup::MadeOn(job.settings.folder, Clock::Today()))
        return;
    // Shared by the worker and the finished handler: the worker writes it, and the handler reads
    // it only after the thread has finished.
    auto outcome = std::make_shared<TBackupOutcome>();
    m_backupThr.reset(QThread::create([job, outcome] {
        try {
            if (const auto r = Backup::RunDaily(job, Clock::Today())) {
                outcome->file = r->file;
                outcome->note = r->note;
            }
        } catch (const Exception& e) {
            outcome->error = e.message();
        } catch (const std::exception& e) {
            outcome->error = QString::fromLocal8Bit(e.what());
        }
    }));
    m_backupThr->setObjectName(QStringLiteral("daily backup"));
    // Queued so the handler runs on this object's thread, where the notice is updated and the
    // signal is sent.
    connect(
        m_backupThr.get(), &QThread::finished, this,
        [this, outcome] {
            if (!outcome->note.isEmpty())
                qCWarning(lcBackup,
                          "daily backup: pg_dump failed, the program's own copy was "
                          "written instead: %s",
                          qUtf8Printable(outcome->note));
            dailyBackupEnded(outcome->file, outcome->error);
        },
        Qt::QueuedConnection);
    m_backupThr->start(QThread::LowPriority);
}

void TDM::dailyBackupEnded(const QString& file, const QString& error)
{
    if (error.isEmpty()) {
        if (!file.isEmpty())
            qCInfo(lcBackup, "daily backup: %s", qUtf8Printable(file));
        m_backupNotice.clear();
    } else {
        qCWarning(lcBackup, "daily backup failed: %s", qUtf8Printable(error));
        // A failure is kept as a notice for the notifications tab, stamped with the current time,
        // and a success clears it.
        m_backupNotice = QStringLiteral("Резервная копия базы данных не создана (%1): %2")
                             .arg(Clock::Now().toString(QStringLiteral("HH:mm")), error);
    }
    UpdateNtfNotice();
    Q_EMIT DailyBackupFinished(file, error);
}

} // namespace vistemar
