#pragma once

#include "Connection.h"
#include "DataSet.h"
#include "DataSetModel.h"
#include "SchemaUpgrade.h"
#include "core/AppFiles.h"
#include "core/IniStore.h"
#include "core/SmtpSettings.h"
#include "core/TemplateExpander.h"
#include "core/WorkDay.h"
#include "mail/NtfMail.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace vistemar {

class TNtfSendThr;

// The data module: the one connection `DB` of the process and the datasets that the
// windows and the notification code share, with the statements they run. Windows bind to
// the data sources (ds*). Owned by the application; lives on the main thread.
//
// The parts of the module that need a display (tray icon, image list, calendar dialog)
// live in the user-interface layer (frm_DMUi) and use this object.
class TDM : public QObject
{
    Q_OBJECT

public:
    // DataModuleCreate: creates the datasets (all closed) and the empty shared settings store.
    explicit TDM(TAppFiles& files, QObject* parent = nullptr);
    // DataModuleDestroy.
    ~TDM() override;

    // Connects `DB` to the database of the workstation: the SQLite file DBFileName, or the
    // PostgreSQL server that the section "DB" of WsIni names, and upgrades an older schema
    // (SchemaUpgrade::Upgrade). Errors of the connection propagate with a message for the
    // user (never containing the password); a database newer than the program throws
    // ESchemaTooNew, untouched.
    void ConnectDB();
    // Reads the workstation's database settings and starts opening its connection on a
    // thread of its own (TConnection::OpenPostgreSQLAhead, OpenSQLiteAhead), so that the
    // start-up goes on meanwhile; ConnectDB then takes it over. Never throws: an error in the
    // settings is ConnectDB's to report.
    void ConnectDBAhead();
    // What ConnectDB found and left: the schema versions before and after.
    SchemaUpgrade::TUpgradeResult SchemaUpgradeResult() const { return m_schemaUpgrade; }
    // Opens tbCfg, tbMstr, tbDT and tbNtf, in this order (start-up), and loads CfgIni; a
    // missing table is reported by name. tbDT opens empty without a statement (LoadWork
    // reads a work); tbNtf with its first page, or, without `readQueue`, stays closed until
    // OpenQueue (the start-up, whose first screen does not show the queue).
    void OpenSharedDataSets(bool readQueue = true);
    // Reads tbNtf's first page unless it is open already; true when it read it now. Throws
    // EDatabaseError as Open does.
    bool OpenQueue();

    TAppFiles& Files() const { return m_files; }

    // Whether queue processing is switched on at this workstation; the settings window
    // keeps it in step with its switch. Off until then.
    bool IsNtfEnabled() const { return m_ntfEnabled; }
    void SetNtfEnabled(bool enabled);

    // Queue processing, all on the main thread. A countdown of NtfInterval seconds
    // (tmrSenfNtf ticks once a second) starts a sending run (TNtfSendThr) over the due rows;
    // the label text follows the countdown (NtfTimerText).
    // RestartNtfTimer: restarts the countdown (from the full interval when `reset`) while
    // processing is on; otherwise the countdown stays off.
    void RestartNtfTimer(bool reset);
    // DisableNtfTimer: stops the countdown and adds a full interval to it; the label says
    // that sending is off.
    void DisableNtfTimer();
    // HaltNtfTimer: stops the countdown for a moment; the label says so.
    void HaltNtfTimer();
    // StartSendThr: starts a sending run for one notification (0: the whole due queue).
    // While a run is still going, the request is dropped and false returned.
    bool StartSendThr(int ntfId);
    // StopSendThr: asks a running sending run to stop after its current row and waits for
    // it, running its steps on this thread meanwhile; then frees it. Call it outside a
    // transaction of DB: the steps it runs write the rows' states, which must not depend on
    // the caller's commit.
    void StopSendThr();
    // The tick of tmrSenfNtf (also run at once by RestartNtfTimer).
    void tmrSenfNtfTimer();
    // The last step of a sending run (on the main thread): restarts the countdown while
    // processing is on, from the full interval after a queue run.
    void AfterSendRun(bool restartTimer);
    // What a sending run's end tells the user (main thread): why the queue waits, or nothing.
    void NoteSendRun(const class TNtfRun& run);
    // A sending run cannot write a message's outcome yet and keeps trying (main thread).
    void NoteOutcomeDelayed(const QString& why);

    // Puts an interrupted (or failed) notification back into the queue by hand: it waits
    // again, due now, and with processing on a run for it starts at once (as for a work just
    // stored). False when the row is in another state by now (nothing changed then).
    // Database errors propagate.
    bool ResendNtf(int ntfId);
    // Sends an expired or failed notification again as a new row of the same work, subject
    // and text to `recipient` (the row's own, or corrected), waiting and due now, made as
    // the work's notifications are made; the old row stays as the record of the failure.
    // With processing on a run for it starts at once. Returns the new row's NtfID, or 0
    // when the row is gone or in another state by now (nothing added then). Database
    // errors propagate.
    int SendNtfAgain(int ntfId, const QString& recipient);

    // Why the queue of this workstation cannot go on, for the notifications tab: settings
    // that cannot send (a password sealed by another user, no server...) while processing is
    // on, else what the last run met (the mail server unreachable, a database error).
    // Empty when all is well.
    QString NtfNoticeText() const;

    // The countdown's length in seconds (600; VISTEMAR_NTF_INTERVAL in tests) and the time
    // left in milliseconds.
    qint64 NtfInterval() const { return m_ntfInterval; }
    qint64 NtfCountdown() const { return m_ntfCountdownMs; }
    // Whether a sending run exists and has not ended.
    bool IsSendThrRunning() const;
    // Time-outs and extra CA certificates of the SMTP exchanges of a sending run.
    TNtfMailOptions NtfMailOptions() const { return m_ntfMailOptions; }
    void SetNtfMailOptions(const TNtfMailOptions& options) { m_ntfMailOptions = options; }

    // The current SMTP settings that a sending run copies for each message (on the main
    // thread). The settings window keeps them in step with its fields.
    const TSmtpSettings& SmtpSettings() const { return m_smtpSettings; }
    void SetSmtpSettings(const TSmtpSettings& settings);

    // The text of the countdown label `lbNtfTmr`.
    QString NtfTimerText() const { return m_ntfTimerText; }

    // --- the daily backup (DMBackup.cpp) ---
    // After a sending run with processing on (the workstation that processes the queue, on a
    // site without the queue service): starts the day's backup (Backup::RunDaily) on a
    // thread and connection of its own, unless one is running or the backup folder holds one
    // of today. Its end comes as DailyBackupFinished; a failure is written to the log
    // (vistemar.backup) and stays in NtfNoticeText until a backup succeeds.
    void StartDailyBackup();
    bool IsDailyBackupRunning() const;

    // --- works (the schedule's saving; DMWork.cpp) ---
    // CheckTimeBusy: whether another work of the master (not `workId`) overlaps the
    // interval begin .. end (qrChkTime; works that only touch it do not count).
    bool CheckTimeBusy(int masterId, int workId, const QDateTime& begin, const QDateTime& end);
    // LoadWork: reads the work with this key into tbDT as its only row (opening tbDT);
    // false when there is no such work (tbDT then open and empty, ready for Append).
    bool LoadWork(int workId);
    // PostWork: posts the dataset when it is open and editing or inserting.
    static void PostWork(TDataSet& dataSet);
    // Stores the current row of tbDT (edited or inserted) unless another work of its master
    // overlaps it. The check and the post run in one write transaction, so no other
    // workstation can store an overlapping work in between. After the commit, tbDT's
    // after-post handler makes the notifications, unless the begin still equals `oldBegin`
    // (an existing work whose time did not move); its error propagates with the work
    // stored. On a refusal nothing is stored, tbDT is read again and the edit is made again
    // as typed; returns false. A database error before the commit propagates with nothing
    // stored and the edit as typed. So tbDT is still editing or inserting exactly when the
    // work was not stored.
    bool SaveWorkChecked(const QDateTime& oldBegin);
    // The work editor's results.
    enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };
    enum class TWorkEditOutcome { Nothing, Saved, Refused, Cancelled, Deleted };
    // ApplyWorkEdit: saves (OK, through SaveWorkChecked: Refused keeps the edit), cancels
    // (Cancel) or deletes (Abort, through DeleteWork) the current row of tbDT for the work
    // editor.
    TWorkEditOutcome ApplyWorkEdit(int modalResult, const QDateTime& oldBegin);

    // --- moving a work, and undoing the last delete or move (DMUndo.cpp) ---
    enum class TMoveOutcome {
        Moved,
        Unchanged, // already there: nothing stored, nothing to undo
        Busy,      // another work of the master overlaps the new place: nothing stored
        Changed    // the work is gone, or another workstation changed it: nothing stored
    };
    // MoveWork: puts the work on the row of `masterId` at `begin`, its length kept. Stored
    // as a save is (SaveWorkChecked: the overlap check and the store in one write
    // transaction, which also requires the row to be still as it was read), so the
    // notifications are made anew when the begin changes and kept when only the master
    // does. tbDT is left holding the work (as stored, or as it was when refused). A moved
    // work becomes the change that UndoLast takes back; an error of its notifications
    // propagates with the move stored (and undoable).
    TMoveOutcome MoveWork(int workId, int masterId, const QDateTime& begin);
    // DeleteWork: deletes the current row of tbDT with its waiting notifications (the
    // before-delete handler) and keeps, from the same transaction, the row and those
    // notifications as they were, for UndoLast. An inserting row is only cancelled.
    void DeleteWork();

    enum class TUndoKind { None, Delete, Move };
    // The last delete or move made through this data module, while it can be undone.
    struct TUndoRecord
    {
        TUndoKind kind = TUndoKind::None;
        QVariantList work;           // the row before the change (Schema::DTFields order)
        QVariantList moved;          // Move: the row as the move stored it
        QList<QVariantList> waiting; // Delete: its waiting notifications (NtfFields order)
        int WorkId() const;          // 0 without a record
        int MasterId() const;        // before the change
        QDateTime Begin() const;     // before the change
    };
    const TUndoRecord& LastChange() const { return m_undo; }
    bool CanUndo() const { return m_undo.kind != TUndoKind::None; }
    enum class TUndoOutcome {
        Nothing, // no change to undo
        Undone,
        Busy,   // the old place is taken by another work now; the record stays
        Changed // another workstation changed the work since: refused, the record dropped
    };
    // UndoLast: takes back the last change. A deleted work comes back with its key, texts
    // and its waiting notifications as they were (keys, texts, due times; nothing is made
    // anew, and what was sent stays sent); a moved work goes back to its place as a move
    // does (notifications made anew when the begin changes). Refused when the moved work is
    // no longer as the move left it, or the deleted one's key exists again. The check and
    // the store are one write transaction.
    TUndoOutcome UndoLast();

    // Components, in the order the module declares them.
    TConnection* DB;
    TDataSet* tbMstr;
    TDataSet* tbDT;
    TDataSetModel* dsDT;
    TDataSetModel* dsMstr;
    TDataSet* qrChkTime;
    TDataSet* qrMstrDay;
    TDataSet* tbNtf;
    TDataSetModel* dsNtf;
    TDataSet* qrDelDTNtf;
    QTimer* tmrSenfNtf;
    TUpdateSQL udsNtf;
    TDataSet* tbCfg;
    TDataSetModel* dsCfg;

    // The shared settings text of tbCfg.Cfg, in memory.
    std::unique_ptr<TIniStore> CfgIni;
    // The salon's working day of CfgIni (the default day without one).
    TWorkDay WorkDay() const { return LoadWorkDay(*CfgIni); }

    // LoadCfg: with `reopen`, closes and opens tbCfg so that the templates and the settings
    // text are read afresh; then loads CfgIni from Cfg of the current row (an empty table or
    // an empty Cfg gives an empty store).
    void LoadCfg(bool reopen);
    // SaveCfg: only while the database is connected, writes the whole of CfgIni to Cfg of
    // the current row of tbCfg (a new row when the table is empty) and posts it, which also
    // stores edits of the template fields. A failing post propagates (the edit stays).
    void SaveCfg();

    // The template with its bracketed expressions evaluated against the current row of
    // tbDT ("ERROR: DataSet not active!" while tbDT is closed).
    QString ExpandTemplate(const QString& templateText)
    {
        return m_templates->ExpandTemplate(templateText);
    }
    TExprParser& TemplateParser() { return m_templates->TemplateParser(); }

    // Notification generation, attached to tbDT's events.
    // tbDTAfterPost: the stored work (the current row of tbDT) gets fresh notifications: its
    // waiting rows are deleted, the booking message (due now) and, for a begin 24 hours or
    // more away, the reminder (due 24 hours before the begin) are inserted through tbNtf, all
    // in one transaction (a work whose begin has passed gets neither); then, with processing on, a
    // sending run starts for the booking message (inside a caller's transaction: from the event
    // loop, once the caller has returned). A failure rolls the notification rows back (the old ones
    // stay) and propagates; the work itself stays stored.
    void tbDTAfterPost(TDataSet& works);
    // tbDTBeforeDelete: deletes the waiting rows of the work about to be deleted (the current
    // row of `works`) and refreshes tbNtf.
    void tbDTBeforeDelete(TDataSet& works);
    // tbNtfCalcFields: the state name clcStsNm and the message beginning clcMsg of a row.
    void tbNtfCalcFields(TDataSet& ntf);
    // The rows of tbNtf read at a time: some screens of its view.
    static constexpr int NtfPageRows = 200;
    // The column width of clcStsNm and clcMsg, in bytes of UTF-8.
    static constexpr int NtfCalcFieldBytes = 255;

Q_SIGNALS:
    // The countdown label's text changed.
    void NtfTimerTextChanged(const QString& text);
    // NtfNoticeText changed.
    void NtfNoticeChanged(const QString& text);
    // A sending run's thread has ended (delivered on the main thread); not told for a run
    // that StopSendThr waited for.
    void SendThrFinished();
    // Another workstation stored or deleted rows of the table ("tbDT", "tbNtf", ...; empty
    // when the database does not say which): views reload what they show. Arrives within
    // about a second of the other workstation's commit, on the main thread.
    void DataChangedElsewhere(const QString& table);
    // The daily backup has ended (main thread): the file written, or why none was (one of
    // the two empty; both when one of today was there already).
    void DailyBackupFinished(const QString& file, const QString& error);

private:
    // Reads tbNtf again where it has been read; a queue not read yet is read when wanted.
    void refreshQueue();

    // The current row of tbDT, as the template expansion reads it; "MstrNm" is the name of
    // its master in tbMstr.
    class TWorkRow : public ITemplateRow
    {
    public:
        TWorkRow(const TDataSet& works, const TDataSet& masters)
            : m_works(works)
            , m_masters(masters)
        {}
        bool IsActive() const override { return m_works.Active(); }
        QVariant FieldValue(const QString& fieldName) const override;

    private:
        const TDataSet& m_works;
        const TDataSet& m_masters;
    };

    TAppFiles& m_files;
    SchemaUpgrade::TUpgradeResult m_schemaUpgrade;
    std::optional<TDbSettings> m_dbSettings; // read by ConnectDBAhead, used by ConnectDB
    TUndoRecord m_undo;
    enum class TSaveResult { Saved, Busy, Changed };
    // SaveWorkChecked with a condition checked under the write lock before the overlap
    // check (`stillAsRead`: empty for none; false refuses as Changed). `stored` is set once
    // the work is committed, before its notifications are made (which may throw).
    TSaveResult saveWorkChecked(const QDateTime& oldBegin, const std::function<bool()>& stillAsRead,
                                bool& stored);
    // Moves the work to `masterId`, `begin` .. `end` (invalid: its length kept), when it is
    // stored as `expected` (null: as read now); `before` receives the row as read.
    TMoveOutcome relocate(int workId, int masterId, const QDateTime& begin, const QDateTime& end,
                          const QVariantList* expected, QVariantList& before, bool& stored);
    TUndoOutcome undoDelete();
    std::unique_ptr<TWorkRow> m_workRow;
    std::unique_ptr<TTemplateExpander> m_templates;
    bool m_ntfEnabled = false;
    TSmtpSettings m_smtpSettings;
    QString m_ntfTimerText;
    QString m_runNotice;    // from the last sending run
    QString m_backupNotice; // why the last daily backup failed
    std::unique_ptr<QThread> m_backupThr;
    void dailyBackupEnded(const QString& file, const QString& error);
    QString m_shownNotice; // NtfNoticeText as last told
    void UpdateNtfNotice();
    // Stops the countdown and any run, and starts a run for one row at once (processing on).
    void SendNow(int ntfId);
    qint64 m_ntfInterval;
    qint64 m_ntfCountdownMs = 0;
    TNtfMailOptions m_ntfMailOptions;
    std::unique_ptr<TNtfSendThr> SendThr;
    quint64 m_sendThrSerial = 0; // counts the runs started
    void SetNtfTimerText(const QString& text);
    // Switches the countdown off and adds a full interval to it.
    void stopCountdown();
    // Inserts one waiting notification of the current work of tbDT through tbNtf, due at
    // `due` (invalid: now); returns its NtfID.
    int InsertNtf(const QVariant& workId, const QDateTime& due, const QString& recvTmpl,
                  const QString& sbjTmpl, const QString& msgTmpl);
    // The same with the texts as they are (no template expansion).
    int AddNtfRow(const QVariant& workId, const QDateTime& due, const QString& recv,
                  const QString& sbj, const QString& msg);
};

} // namespace vistemar
