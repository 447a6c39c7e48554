#pragma once

#include "core/NtfQueue.h"
#include "core/SmtpSettings.h"
#include "mail/NtfMail.h"

#include <QDateTime>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <functional>
#include <memory>

namespace vistemar {

class TConnection;
class TDataSet;

// One sending run over the notification queue: selects the rows, takes each one, decides
// whether it is still worth sending, sends it with SendNtfMail and writes its outcome.
//
// The run itself touches the database only inside the steps it passes to `Synchronize`,
// so it can run on any thread: the program's sending thread (TNtfSendThr) hands each step
// to the main thread, which owns the connection; a command-line tool leaves `Synchronize`
// empty and runs everything on its own thread with direct access.
//
// A row is taken only by changing its state from 0 to 1 in one statement; a row that
// another run (of this or another workstation) took first is skipped without contacting
// the server, so no message is sent twice. A queue run first marks "Отправка прервана" the
// rows whose run died after taking them (taken longer ago than a send can take).
//
// An outage is not the message's fault: when the way to the server fails (no connection,
// TLS, greeting, EHLO, a 4xx reply, a time-out) or the settings cannot send anything, the
// row waits again and the run ends there; the rest wait for the next run.
class TNtfRun
{
public:
    // `ntfId` 0: a queue run over the rows that are due; otherwise the run for that one row
    // (the booking message of a work just stored). Create it where the connection lives.
    TNtfRun(TConnection& db, int ntfId);
    ~TNtfRun();
    TNtfRun(const TNtfRun&) = delete;
    TNtfRun& operator=(const TNtfRun&) = delete;

    // --- set-up, before Execute ---
    // The dataset of the notifications view, kept in step row by row (none: no view).
    TDataSet* ViewDS = nullptr;
    // The SMTP settings for the next message; called inside a database step.
    std::function<TSmtpSettings()> SmtpSettings;
    // Runs one database step where the connection lives and returns when it is done; an
    // exception of the step comes back out of it. Empty: the step runs directly.
    std::function<void(const std::function<void()>&)> Synchronize;
    // Runs `work` where the connection lives once the database step running now is over and
    // the run's thread goes on, before the next step; called inside a database step. The
    // view's row follows this way while the next message is sent. Empty: at once.
    std::function<void(std::function<void()> work)> AfterStep;
    // Hands a database step to where the connection lives and returns at once; AwaitStep
    // waits until it has run and rethrows its exception. With both set, a row's step (the
    // last outcome and this row's claim) runs while the row's SMTP session opens with the
    // settings of the step before, and the message goes only once the step has claimed the
    // row (TNtfMailOptions::Proceed). Empty: every step waits in Synchronize first.
    std::function<void(const std::function<void()>& step)> StartStep;
    std::function<void()> AwaitStep;
    // Whether the run was asked to stop; looked at before a row is taken, and by the SMTP
    // exchange, which then ends within MailOptions.StopGraceMs (the row waits again).
    // Called on the run's thread. Empty: never.
    std::function<bool()> Terminated;
    // The last step, inside a database step: restartTimer is true after a queue run.
    std::function<void(bool restartTimer)> AfterRun;
    // Told, inside a database step, when the outcome of a row cannot be written yet (`why`:
    // the database's words); the run keeps trying.
    std::function<void(int ntfId, const QString& why)> OutcomeDelayed;
    TNtfMailOptions MailOptions;
    // How long a run that finds nothing waits before it ends (the label of the program
    // shows the run meanwhile); cut short by a stop request.
    int EmptyQueueSleepMs = 1000;

    // The run. Never throws: a database error (or any other) ends the loop, the row being
    // processed keeps the state last written; the closing steps still run. An outcome that
    // cannot be written is tried again until it is written or the run is asked to stop.
    void Execute();

    // How long after being taken a row counts as left by a run that died: the longest a
    // send can take, and a margin for the writes around it and for clocks that differ.
    static qint64 ClaimExpirySeconds();

    // How the run ended.
    enum class TEnd {
        Completed,     // every selected row was looked at
        Stopped,       // a stop request ended it
        Unreachable,   // the way to the SMTP server failed (MailResult, MailReport)
        Unsendable,    // the settings cannot send anything (Problem)
        DatabaseError, // ErrorText
    };
    TEnd End() const { return m_end; }
    // The send that ended the run (Unreachable, Unsendable after a connection).
    int MailResult() const { return m_mailResult; }
    const TNtfMailReport& MailReport() const { return m_mailReport; }
    TSmtpProblem Problem() const { return m_problem; }

    // What the run did, for a report.
    struct TCounts
    {
        int selected = 0; // rows the selection returned
        int sent = 0;
        int expired = 0;
        int failed = 0;      // states 11 to 18
        int skipped = 0;     // taken first by another run
        int interrupted = 0; // left by a run that died: "Отправка прервана"
        int unconfirmed = 0; // sent whole without an answer: "Отправка прервана"
        QMap<int, int> failedByState; // state 11 to 18 -> rows that ended in it
    };
    const TCounts& Counts() const { return m_counts; }
    // The error that ended the run early; empty when it went through.
    const QString& ErrorText() const { return m_error; }
    int NtfID() const { return m_ntfId; }
    // The selection of a queue run: the waiting rows due at :pDt.
    static const QString& DueRowsStatement();

private:
    void sync(const std::function<void()>& step);
    void afterStep(std::function<void()> work);
    bool terminated() const { return Terminated && Terminated(); }
    void sleepWhileEmpty();
    // Sends the current row's message and decides its state (m_sts); false when the run ends
    // here (the way to the server failed, the settings cannot send, a stop request).
    bool SendRow();
    // The same with the row's step running while its session opens (StartStep). Done: the
    // row is done with (claimed, expired, goOn and m_sts set as by TakeRow and SendRow).
    // Nothing was sent otherwise: NotTaken, the row is still to be taken and sent the plain
    // way (no session ahead, or its step failed); Taken, the row is claimed and still to be
    // sent the plain way (the settings changed meanwhile).
    enum class TAhead { NotTaken, Taken, Done };
    TAhead SendAhead(TNtfRunKind kind, bool& claimed, bool& expired, bool& goOn);
    // How a send's result ends the row (m_sts, the counts): false when the run ends here.
    bool TakeResult(int result, const TNtfMailReport& report);
    // The step that writes the last outcome and takes the current row (see TakeRow).
    std::function<void()> TakeStep(TNtfRunKind kind, bool& claimed, bool& expired);
    // The step that takes the current row: writes the last row's outcome, claims the row
    // and decides from its work's begin whether it expired (claimed false: another run took
    // it; m_problem set: the settings cannot send and the row, not expired, was not claimed).
    void TakeRow(TNtfRunKind kind, bool& claimed, bool& expired);
    // Writes the pending outcome, trying again while the database refuses.
    void WriteOutcome();

    // Database steps (where the connection lives).
    void OpenNtfQuery();
    void WritePendingOutcome();
    // Never throws: a view not re-read is refreshed at the end. `values`: the row as the
    // statement that wrote it returned it (empty: read again).
    void SyncViewRow(int ntfId, const QSqlRecord& values = {});
    void RefreshView();
    void LoadMsgData();
    void CloseQueries();

    QVariant rowValue(const QString& field) const;
    int rowId() const;

    TConnection& m_db;
    const int m_ntfId;
    std::unique_ptr<TDataSet> m_qrNtf; // FQrNtf
    int m_row = 0;                     // the current row of m_qrNtf (from 0)
    int m_sts = 0;                     // FSts
    // The outcome of the row sent last, written by the next row's step or at the run's end
    // (one hand-off and one commit for both).
    struct TOutcome
    {
        int id = 0;
        int sts = 0;
        QDateTime at;
    };
    TOutcome m_pending;
    bool m_needRefresh = false;   // FNeedRefresh
    bool m_restartTimer = true;   // FRestartTimer
    TSmtpSettings m_smtp;         // FFromEml ... FFromNm
    bool m_smtpUsable = false;    // m_smtp was read by a step and can send
    QString m_recv, m_sbj, m_msg; // FRecv, FSbj, FMsg
    TCounts m_counts;
    QString m_error;
    TEnd m_end = TEnd::Completed;
    int m_mailResult = 0;
    TNtfMailReport m_mailReport;
    TSmtpProblem m_problem = TSmtpProblem::None;
};

} // namespace vistemar
