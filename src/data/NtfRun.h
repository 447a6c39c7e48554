#pragma once

#include "core/SmtpSettings.h"
#include "mail/NtfMail.h"

#include <QDateTime>
#include <QMap>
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
// the server, so no message is sent twice.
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
    // Whether the run was asked to stop; looked at before a row is taken only, never
    // between taking a row and writing its outcome. Empty: never.
    std::function<bool()> Terminated;
    // The last step, inside a database step: restartTimer is true after a queue run.
    std::function<void(bool restartTimer)> AfterRun;
    TNtfMailOptions MailOptions;
    // How long a run that finds nothing waits before it ends (the label of the program
    // shows the run meanwhile); cut short by a stop request.
    int EmptyQueueSleepMs = 1000;

    // The run. Never throws: a database error (or any other) ends the loop silently, the
    // row being processed keeps the state last written; the closing steps still run.
    void Execute();

    // What the run did, for a report.
    struct TCounts
    {
        int selected = 0; // rows the selection returned
        int sent = 0;
        int expired = 0;
        int failed = 0;               // states 11 to 18
        int skipped = 0;              // taken first by another run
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
    bool terminated() const { return Terminated && Terminated(); }
    void sleepWhileEmpty();

    // Database steps (where the connection lives).
    void OpenNtfQuery();
    void OpenDTQuery(int dtId);
    bool ClaimRow(); // state 0 -> 1 with PDt; false when another run took the row first
    void WriteSts();
    void SyncViewRow();
    void RefreshView();
    void LoadMsgData();
    void CloseQueries();

    QVariant rowValue(const QString& field) const;

    TConnection& m_db;
    const int m_ntfId;
    std::unique_ptr<TDataSet> m_qrNtf; // FQrNtf
    std::unique_ptr<TDataSet> m_qrDT;  // FQrDT
    int m_row = 0;                     // the current row of m_qrNtf (from 0)
    int m_sts = 0;                     // FSts
    bool m_needRefresh = false;        // FNeedRefresh
    bool m_restartTimer = true;        // FRestartTimer
    TSmtpSettings m_smtp;              // FFromEml ... FFromNm
    QString m_recv, m_sbj, m_msg;      // FRecv, FSbj, FMsg
    TCounts m_counts;
    QString m_error;
};

} // namespace vistemar
