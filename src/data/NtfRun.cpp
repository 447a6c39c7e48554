#include "NtfRun.h"

#include "Connection.h"
#include "DataSet.h"
#include "NtfRows.h"
#include "Schema.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Value.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <exception>
#include <utility>

namespace vistemar {

namespace {

const QString kDueRowsSQL = QStringLiteral("SELECT * FROM tbNtf WHERE (Sts=0) AND (SDt <= :pDt);");
const QString kOneRowSQL = QStringLiteral("SELECT * FROM tbNtf WHERE NtfID=:pNtfID;");

// An outcome that cannot be written is tried again after this long, doubling up to the most.
constexpr int kFirstRetryMs = 500;
constexpr int kLongestRetryMs = 5000;
// A claim older than the longest send by this much belongs to a run that died.
constexpr qint64 kClaimMarginSeconds = 300;

QString text(const QVariant& value)
{
    return VarNvl(value, QString()).toString();
}

QString errorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

TNtfRun::TNtfRun(TConnection& db, int ntfId)
    : m_db(db)
    , m_ntfId(ntfId)
    , m_qrNtf(std::make_unique<TDataSet>(&db, QStringLiteral("FQrNtf")))
{
    m_qrNtf->SetFields(Schema::NtfFields());
    m_qrNtf->SetReadOnly(true);
}

TNtfRun::~TNtfRun() = default;

const QString& TNtfRun::DueRowsStatement()
{
    return kDueRowsSQL;
}

qint64 TNtfRun::ClaimExpirySeconds()
{
    // Every workstation's runs use the default time-outs, so one figure holds for all.
    return NtfMailLongestMs(TNtfMailOptions()) / 1000 + kClaimMarginSeconds;
}

void TNtfRun::sync(const std::function<void()>& step)
{
    if (Synchronize)
        Synchronize(step);
    else
        step();
}

QVariant TNtfRun::rowValue(const QString& field) const
{
    return m_qrNtf->RowValue(m_row, m_qrNtf->FieldIndex(field));
}

int TNtfRun::rowId() const
{
    return VarNvl(rowValue(QStringLiteral("NtfID")), 0).toInt();
}

void TNtfRun::Execute()
{
    m_needRefresh = false;
    m_counts = {};
    m_error.clear();
    m_end = TEnd::Completed;
    m_mailResult = 0;
    m_mailReport = {};
    m_problem = TSmtpProblem::None;
    m_pending = {};
    m_smtpUsable = false;
    const TNtfRunKind kind = m_ntfId == 0 ? TNtfRunKind::Queue : TNtfRunKind::SingleRow;
    try {
        sync([this] { OpenNtfQuery(); });
        m_counts.selected = m_qrNtf->RecordCount();
        if (m_counts.selected == 0)
            sleepWhileEmpty();
        for (m_row = 0; m_row < m_counts.selected; ++m_row) {
            if (terminated()) {
                m_end = TEnd::Stopped;
                break;
            }
            // From here on the row is finished before a stop request is looked at again.
            bool claimed = false;
            bool expired = false;
            bool goOn = true;
            const TAhead ahead = SendAhead(kind, claimed, expired, goOn);
            if (ahead == TAhead::NotTaken)
                TakeRow(kind, claimed, expired);
            if (m_problem != TSmtpProblem::None) {
                m_end = TEnd::Unsendable;
                break;
            }
            if (!claimed) {
                ++m_counts.skipped;
                continue;
            }
            if (expired) {
                m_sts = nsExpired;
                ++m_counts.expired;
            } else if (ahead != TAhead::Done) {
                goOn = SendRow();
            }
            m_pending = {rowId(), m_sts, Clock::Now()};
            if (!goOn)
                break;
        }
        if (m_pending.id != 0)
            WriteOutcome();
    } catch (const std::exception& e) {
        m_error = errorText(e);
        m_end = TEnd::DatabaseError;
    } catch (...) {
        m_error = QStringLiteral("unknown error");
        m_end = TEnd::DatabaseError;
    }
    m_smtp.SMTPPwd.clear();

    // The closing steps run after an error too, each on its own.
    const auto closing = [this](const std::function<void()>& step) {
        try {
            sync(step);
        } catch (const std::exception& e) {
            if (m_error.isEmpty())
                m_error = errorText(e);
        } catch (...) {
        }
    };
    closing([this] { CloseQueries(); });
    // Looked at where the connection lives: the view's rows follow there (AfterStep).
    closing([this] {
        if (m_needRefresh)
            RefreshView();
    });
    m_restartTimer = m_ntfId == 0;
    if (AfterRun)
        closing([this] { AfterRun(m_restartTimer); });
}

bool TNtfRun::SendRow()
{
    TNtfMailOptions options = MailOptions;
    options.Tls = m_smtp.SMTPTls;
    if (Terminated)
        options.Stopping = Terminated;
    TNtfMailReport report;
    const int result =
        SendNtfMail(m_smtp.FromEml, m_recv, m_smtp.SMTPUsr, m_smtp.SMTPPwd, m_smtp.SMTPSrv,
                    m_smtp.SMTPPrt, m_smtp.FromNm, m_sbj, m_msg, options, &report);
    return TakeResult(result, report);
}

TNtfRun::TAhead TNtfRun::SendAhead(TNtfRunKind kind, bool& claimed, bool& expired, bool& goOn)
{
    if (!StartStep || !AwaitStep || !m_smtpUsable)
        return TAhead::NotTaken;
    // The session opens with the settings the last step read; the query's rows are only read
    // while the step runs, so this thread reads the message from them too.
    const TSmtpSettings smtp = m_smtp;
    const QString recv = text(rowValue(QStringLiteral("Recv")));
    const QString sbj = text(rowValue(QStringLiteral("Sbj")));
    const QString msg = text(rowValue(QStringLiteral("Msg")));
    const std::function<void()> step = TakeStep(kind, claimed, expired);
    std::exception_ptr stepError;
    bool awaited = false;
    const auto await = [this, &awaited, &stepError] {
        if (std::exchange(awaited, true))
            return;
        try {
            AwaitStep();
        } catch (...) {
            stepError = std::current_exception();
        }
    };
    StartStep(step);
    // The step refers to this frame: it is over before the frame goes, whatever happens.
    const auto awaitOnExit = qScopeGuard(await);
    TNtfMailOptions options = MailOptions;
    options.Tls = smtp.SMTPTls;
    if (Terminated)
        options.Stopping = Terminated;
    // Nothing goes before the row is ours, still worth sending and sent as the step would.
    options.Proceed = [&] {
        await();
        return !stepError && claimed && !expired && m_problem == TSmtpProblem::None &&
               m_smtp == smtp;
    };
    TNtfMailReport report;
    const int result = SendNtfMail(smtp.FromEml, recv, smtp.SMTPUsr, smtp.SMTPPwd, smtp.SMTPSrv,
                                   smtp.SMTPPrt, smtp.FromNm, sbj, msg, options, &report);
    await();
    if (stepError) {
        // Nothing was sent: the row is taken the plain way, whose step writes the last
        // outcome on its own while the database refuses (a step that failed after its claim
        // leaves the row taken and skipped, as a repeated step does).
        claimed = expired = false;
        return TAhead::NotTaken;
    }
    if (m_problem != TSmtpProblem::None || !claimed || expired)
        return TAhead::Done; // the run decides as after TakeRow; the session went unused
    if (result == nmrWithdrawn)
        return TAhead::Taken; // the settings changed: sent again with the new ones
    goOn = TakeResult(result, report);
    return TAhead::Done;
}

bool TNtfRun::TakeResult(int result, const TNtfMailReport& report)
{
    switch (NtfSendOutcome(result, report.Temporary, report.DataSent)) {
    case TNtfSendOutcome::Sent:
        m_sts = nsSent;
        ++m_counts.sent;
        return true;
    case TNtfSendOutcome::Refused:
        m_sts = NtfStsOfSendResult(result);
        ++m_counts.failed;
        ++m_counts.failedByState[m_sts];
        return true;
    case TNtfSendOutcome::Uncertain:
        // It may have been delivered: never sent again by itself.
        m_sts = nsInterrupted;
        ++m_counts.unconfirmed;
        break;
    case TNtfSendOutcome::Unreachable:
    case TNtfSendOutcome::Unsendable:
        m_sts = nsWaiting;
        break;
    }
    m_mailResult = result;
    m_mailReport = report;
    m_problem = SmtpProblemOfResult(result);
    if (report.Stopped)
        m_end = TEnd::Stopped;
    else
        m_end = m_problem != TSmtpProblem::None ? TEnd::Unsendable : TEnd::Unreachable;
    return false;
}

std::function<void()> TNtfRun::TakeStep(TNtfRunKind kind, bool& claimed, bool& expired)
{
    const QDateTime sdt = VarNvl(rowValue(QStringLiteral("SDt")), ZeroDateTime()).toDateTime();
    const int dtId = VarNvl(rowValue(QStringLiteral("DT")), 0).toInt();
    // One step: the last row's outcome and this row's claim with its work's begin, in one
    // commit that skips the disk's sync and one change notice for both; then its deadline.
    return [this, kind, sdt, dtId, &claimed, &expired] {
        m_smtp = SmtpSettings ? SmtpSettings() : TSmtpSettings{};
        m_problem = SmtpSettingsProblem(m_smtp);
        m_smtpUsable = m_problem == TSmtpProblem::None;
        if (m_problem != TSmtpProblem::None) {
            // Settings that cannot send anything leave a row that has not expired waiting,
            // untouched: the deadline is decided before the claim.
            if (m_pending.id != 0) {
                WritePendingOutcome();
                m_db.NotifyChange(NtfRows::Table());
            }
            const QDateTime begin = NtfRows::WorkBegin(m_db, dtId);
            if (!NtfExpired(Clock::Now(), NtfDeadline(kind, sdt, begin)))
                return;
            m_problem = TSmtpProblem::None;
        }
        const NtfRows::TStep taken = NtfRows::WriteOutcomeAndClaim(
            m_db, m_pending.id, m_pending.sts, m_pending.at, rowId(), Clock::Now());
        if (m_pending.id != 0) {
            const int doneId = m_pending.id;
            m_pending = {};
            afterStep([this, doneId, values = taken.done] { SyncViewRow(doneId, values); });
        }
        claimed = taken.claimed;
        if (!claimed)
            return;
        expired = NtfExpired(Clock::Now(), NtfDeadline(kind, sdt, taken.workBegin));
        LoadMsgData();
    };
}

void TNtfRun::TakeRow(TNtfRunKind kind, bool& claimed, bool& expired)
{
    const std::function<void()> step = TakeStep(kind, claimed, expired);
    for (;;) {
        try {
            sync(step);
            return;
        } catch (const std::exception&) {
            // The last outcome not written: tried again on its own, as long as it takes.
            if (m_pending.id == 0)
                throw;
            WriteOutcome();
        }
    }
}

void TNtfRun::WritePendingOutcome()
{
    if (m_pending.id == 0)
        return;
    NtfRows::WriteOutcome(m_db, m_pending.id, m_pending.sts, m_pending.at);
    SyncViewRow(m_pending.id);
    m_pending = {};
}

void TNtfRun::WriteOutcome()
{
    const int id = m_pending.id;
    // A state write may be repeated, so it is tried again while the database refuses it (a
    // lock held too long, a full disk, a server restarting): a message that went out is
    // recorded as sent once the database takes it. A stop request leaves it StopGraceMs more.
    QDeadlineTimer giveUp(QDeadlineTimer::Forever);
    for (int attempt = 0;; ++attempt) {
        try {
            sync([this] {
                WritePendingOutcome();
                m_db.NotifyChange(NtfRows::Table());
            });
            return;
        } catch (const std::exception& e) {
            if (attempt == 0 && OutcomeDelayed) {
                const QString why = errorText(e);
                sync([this, id, &why] { OutcomeDelayed(id, why); });
            }
            QElapsedTimer waited;
            waited.start();
            const int pause = std::min(kLongestRetryMs, kFirstRetryMs << std::min(attempt, 4));
            while (waited.elapsed() < pause) {
                if (terminated() && giveUp.isForever())
                    giveUp.setRemainingTime(std::max(MailOptions.StopGraceMs, 0));
                if (giveUp.hasExpired())
                    throw;
                QThread::msleep(50);
            }
        }
    }
}

void TNtfRun::sleepWhileEmpty()
{
    QElapsedTimer slept;
    slept.start();
    while (slept.elapsed() < EmptyQueueSleepMs && !terminated())
        QThread::msleep(std::min<qint64>(50, EmptyQueueSleepMs - slept.elapsed()));
}

void TNtfRun::OpenNtfQuery()
{
    m_qrNtf->Close();
    if (m_ntfId == 0) {
        // Rows left taken by a run that died are found by the next queue run anywhere.
        m_counts.interrupted =
            NtfRows::MarkInterrupted(m_db, Clock::Now().addSecs(-ClaimExpirySeconds()));
        if (m_counts.interrupted > 0)
            m_needRefresh = true;
        m_qrNtf->SetSQL({kDueRowsSQL});
        m_qrNtf->SetParam(QStringLiteral("pDt"), Clock::Now());
    } else {
        m_qrNtf->SetSQL({kOneRowSQL});
        m_qrNtf->SetParam(QStringLiteral("pNtfID"), m_ntfId);
    }
    m_qrNtf->Open();
}

void TNtfRun::afterStep(std::function<void()> work)
{
    if (AfterStep)
        AfterStep(std::move(work));
    else
        work();
}

void TNtfRun::SyncViewRow(int ntfId, const QSqlRecord& values)
{
    if (!ViewDS || !ViewDS->Active())
        return;
    // A row being edited in the view is left alone; the whole view is read again at the end.
    if (ViewDS->State() != TDataSetState::Browse) {
        m_needRefresh = true;
        return;
    }
    try {
        const int position = ViewDS->RecNo();
        const bool found = ViewDS->Locate(QStringLiteral("NtfID"), ntfId);
        if (!found || !(values.isEmpty() ? ViewDS->RefreshRow() : ViewDS->SetRowFrom(values)))
            m_needRefresh = true;
        if (position >= 1 && position <= ViewDS->RecordCount())
            ViewDS->SetRecNo(position);
    } catch (const std::exception&) {
        // Only the view is behind; the row's state is written.
        m_needRefresh = true;
    }
}

void TNtfRun::RefreshView()
{
    if (ViewDS && ViewDS->Active() && ViewDS->State() == TDataSetState::Browse)
        ViewDS->Refresh();
    m_needRefresh = false;
}

void TNtfRun::LoadMsgData()
{
    m_recv = text(rowValue(QStringLiteral("Recv")));
    m_sbj = text(rowValue(QStringLiteral("Sbj")));
    m_msg = text(rowValue(QStringLiteral("Msg")));
}

void TNtfRun::CloseQueries()
{
    m_qrNtf->Close();
}

} // namespace vistemar
