#include "frm_DM.h"

#include "Clients.h"
#include "DbSettings.h"
#include "MstrRules.h"
#include "NtfSendThr.h"
#include "Schema.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/NtfQueue.h"
#include "core/NtfState.h"
#include "core/Value.h"

#include <QCoreApplication>
#include <utility>

namespace vistemar {

namespace {

// The width of tbNtf's text columns Recv and Sbj, in characters.
constexpr int kNtfTextChars = 255;

QStringList lines(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* line : list)
        out << QString::fromUtf8(line);
    return out;
}

} // namespace

TDM::TDM(TAppFiles& files, QObject* parent)
    : QObject(parent)
    , m_files(files)
    , m_ntfInterval(NtfIntervalSeconds())
{
    setObjectName(QStringLiteral("DM"));
    DB = new TConnection(this);
    connect(DB, &TConnection::changedElsewhere, this, &TDM::DataChangedElsewhere);

    tbMstr = new TDataSet(DB, QStringLiteral("tbMstr"), this);
    tbMstr->SetSQL(lines({"SELECT * FROM tbMstr ORDER BY MstrNm;"}));
    tbMstr->SetFields(Schema::MstrFields());
    tbMstr->SetUpdateTable(QStringLiteral("tbMstr"), QStringLiteral("MstrID"));
    MstrRules::Install(*tbMstr);

    tbDT = new TDataSet(DB, QStringLiteral("tbDT"), this);
    // One work, read by key when the work editor opens it (LoadWork): the schedule reads its
    // day through qrMstrDay, and the checks are queries of their own. Kept prepared: read at
    // start (no work, the columns checked) and at every opening of the editor.
    tbDT->SetSQL({QStringLiteral("SELECT %1 FROM tbDT WHERE tbDT.DTID = :pDTID;")
                      .arg(Schema::Columns(Schema::DTFields()))});
    tbDT->SetFields(Schema::DTFields());
    tbDT->SetKept(true);
    tbDT->SetUpdateTable(QStringLiteral("tbDT"), QStringLiteral("DTID"));

    tbDT->AfterPost = [this](TDataSet& ds) { tbDTAfterPost(ds); };
    // The work's waiting notifications and its phone go with it, in the delete's transaction.
    tbDT->BeforeDelete = [this](TDataSet& ds) {
        tbDTBeforeDelete(ds);
        Clients::ForgetWork(*DB, ds.Value(QStringLiteral("DTID")));
    };

    dsDT = new TDataSetModel(tbDT, this);
    dsMstr = new TDataSetModel(tbMstr, this);

    qrChkTime = new TDataSet(DB, QStringLiteral("qrChkTime"), this);
    qrChkTime->SetSQL(lines(
        {"SELECT Count(tbDT.DTID) AS Rslt", "FROM tbDT",
         "WHERE (((tbDT.BeginDT)>=:pFDt And (tbDT.BeginDT)<:pLDt) AND ((tbDT.Mstr)=:pMstr) AND "
         "((tbDT.DTID)<>:pDTID)) OR (((tbDT.Mstr)=:pMstr) AND ((tbDT.EndDT)>:pFDt And "
         "(tbDT.EndDT)<=:pLDt) AND ((tbDT.DTID)<>:pDTID)) OR (((tbDT.BeginDT)<=:pFDt) AND "
         "((tbDT.Mstr)=:pMstr) AND ((tbDT.EndDT)>=:pLDt) AND ((tbDT.DTID)<>:pDTID));"}));
    qrChkTime->SetFields({TFieldDef{QStringLiteral("Rslt"), TFieldType::Integer, true}});
    qrChkTime->SetReadOnly(true);

    qrMstrDay = new TDataSet(DB, QStringLiteral("qrMstrDay"), this);
    qrMstrDay->SetSQL(
        lines({"SELECT tbDT.*", "FROM tbDT",
               "WHERE (((tbDT.BeginDT)>=:pDt And (tbDT.BeginDT)<DateAdd(\"d\",1,:pDt)) AND "
               "((tbDT.Mstr)=:pMstr))",
               "ORDER BY tbDT.BeginDT;"}));
    qrMstrDay->SetFields(Schema::DTFields());
    qrMstrDay->SetReadOnly(true);

    udsNtf.insertSQL = lines({"INSERT INTO tbNtf", "  (DT, Recv, Sbj, Msg, ADt, SDt, PDt, Sts)",
                              "VALUES", "  (:DT, :Recv, :Sbj, :Msg, :ADt, :SDt, :PDt, :Sts)"})
                           .join(QLatin1Char('\n'));
    udsNtf.modifySQL = lines({"UPDATE tbNtf SET", "  DT = :DT,", "  Recv = :Recv,", "  Sbj = :Sbj,",
                              "  Msg = :Msg,", "  ADt = :ADt,", "  SDt = :SDt,", "  PDt = :PDt,",
                              "  Sts = :Sts", "WHERE", "  tbNtf.NtfID = :OLD_NtfID"})
                           .join(QLatin1Char('\n'));
    udsNtf.deleteSQL =
        lines({"DELETE FROM tbNtf", "WHERE", "  tbNtf.NtfID = :OLD_NtfID"}).join(QLatin1Char('\n'));
    // Kept prepared by RefreshRow, so it names its columns.
    const QString ntfColumns = Schema::Columns(Schema::NtfFields());
    udsNtf.refreshSQL =
        QStringLiteral("SELECT %1 FROM tbNtf\nWHERE tbNtf.NtfID = :NEW_NtfID;").arg(ntfColumns);

    tbNtf = new TDataSet(DB, QStringLiteral("tbNtf"), this);
    // The queue, newest first, read a page at a time as its view scrolls (ixNtfADt serves
    // both statements; NtfID orders the rows of one moment). Both are kept prepared: the
    // queue view reads them again at every change.
    tbNtf->SetSQL({QStringLiteral("SELECT %1 FROM tbNtf ORDER BY ADt Desc, NtfID Desc "
                                  "LIMIT :pRows;")
                       .arg(ntfColumns)});
    tbNtf->SetPages(
        NtfPageRows,
        {QStringLiteral("SELECT %1 FROM tbNtf").arg(ntfColumns),
         QStringLiteral(
             "WHERE (ADt <= :LAST_ADt) AND ((ADt < :LAST_ADt) OR (NtfID < :LAST_NtfID))"),
         QStringLiteral("ORDER BY ADt Desc, NtfID Desc LIMIT :pRows;")});
    tbNtf->SetKept(true);
    QList<TFieldDef> ntfFields = Schema::NtfFields();
    TFieldDef stsName{QStringLiteral("clcStsNm"), TFieldType::Text};
    stsName.calculated = true;
    stsName.size = 255;
    TFieldDef msg{QStringLiteral("clcMsg"), TFieldType::Text};
    msg.calculated = true;
    msg.size = 255;
    ntfFields << stsName << msg;
    tbNtf->SetFields(ntfFields);
    tbNtf->SetUpdateSQL(udsNtf, QStringLiteral("NtfID"));
    tbNtf->SetSort(QStringLiteral("ADt"), /*descending=*/true);
    tbNtf->OnCalcFields = [this](TDataSet& ds) { tbNtfCalcFields(ds); };
    dsNtf = new TDataSetModel(tbNtf, this);

    qrDelDTNtf = new TDataSet(DB, QStringLiteral("qrDelDTNtf"), this);
    qrDelDTNtf->SetSQL(
        lines({"DELETE * FROM tbNtf WHERE (((tbNtf.Sts)=0) AND ((tbNtf.DT)=:pDTID));"}));

    tmrSenfNtf = new QTimer(this);
    tmrSenfNtf->setObjectName(QStringLiteral("tmrSenfNtf"));
    tmrSenfNtf->setInterval(1000);
    connect(tmrSenfNtf, &QTimer::timeout, this, &TDM::tmrSenfNtfTimer);

    tbCfg = new TDataSet(DB, QStringLiteral("tbCfg"), this);
    tbCfg->SetSQL(lines({"SELECT * FROM tbCfg;"}));
    tbCfg->SetFields(Schema::CfgFields());
    tbCfg->SetUpdateTable(QStringLiteral("tbCfg"), QStringLiteral("CfgID"));
    dsCfg = new TDataSetModel(tbCfg, this);

    // The template parser with its value and function handlers, and the shared settings.
    m_workRow = std::make_unique<TWorkRow>(*tbDT, *tbMstr);
    m_templates = std::make_unique<TTemplateExpander>(*m_workRow);
    CfgIni = std::make_unique<TIniStore>();
    m_ntfTimerText = QStringLiteral("Отправка сообщений отключена");
}

TDM::~TDM()
{
    tmrSenfNtf->stop();
    StopSendThr();
    if (m_backupThr)
        m_backupThr->wait(); // a backup is never cut off halfway: it ends with its file
    CfgIni.reset();
    m_templates.reset();
    DB->Disconnect();
}

QVariant TDM::TWorkRow::FieldValue(const QString& fieldName) const
{
    if (fieldName != QLatin1String("MstrNm"))
        return m_works.Value(fieldName);
    // The masters are few and all in memory; their current row is the handbook's, not moved.
    const QVariant masterValue = m_works.Value(QStringLiteral("Mstr"));
    if (IsNull(masterValue) || !m_masters.Active())
        return {};
    const int master = masterValue.toInt();
    const int fId = m_masters.FieldIndex(QStringLiteral("MstrID"));
    const int fName = m_masters.FieldIndex(QStringLiteral("MstrNm"));
    for (int i = 0; i < m_masters.RecordCount(); ++i) {
        if (VarNvl(m_masters.RowValue(i, fId), 0).toInt() == master)
            return m_masters.RowValue(i, fName);
    }
    return {};
}

void TDM::ConnectDBAhead()
{
    try {
        m_dbSettings = ReadDbSettings(m_files.WsIni.get(), m_files.SecretKeyFileName());
    } catch (const std::exception&) {
        return;
    }
    if (m_dbSettings->driver == TDbDriver::PostgreSQL)
        DB->OpenPostgreSQLAhead(m_dbSettings->server);
    else
        DB->OpenSQLiteAhead(m_files.DBFileName);
}

void TDM::ConnectDB()
{
    // The section "DB" of the workstation's settings file names the database: the SQLite
    // file DBFileName (no password), or a PostgreSQL server with its password sealed for
    // the user.
    const TDbSettings settings =
        m_dbSettings ? *std::exchange(m_dbSettings, std::nullopt)
                     : ReadDbSettings(m_files.WsIni.get(), m_files.SecretKeyFileName());
    if (settings.driver == TDbDriver::PostgreSQL)
        DB->ConnectPostgreSQL(settings.server);
    else
        DB->ConnectSQLite(m_files.DBFileName);
    try {
        m_schemaUpgrade = SchemaUpgrade::Upgrade(*DB);
    } catch (...) {
        DB->Disconnect(); // nothing may work on tables the program does not know
        throw;
    }
    DB->WatchChanges(true);
}

void TDM::OpenSharedDataSets(bool readQueue)
{
    // A missing table is named plainly (all four looked for at once); missing columns are
    // reported by the dataset.
    const QList<TDataSet*> shared{tbCfg, tbMstr, tbDT, tbNtf};
    QStringList tables;
    for (const TDataSet* ds : shared)
        tables << ds->Name();
    const QStringList missing = DB->MissingTables(tables);
    for (TDataSet* ds : shared) {
        if (missing.contains(ds->Name()))
            throw EDatabaseError(QStringLiteral("В базе данных \"%1\" нет таблицы \"%2\"")
                                     .arg(DB->DatabaseName(), ds->Name()));
        if (ds == tbDT)
            ds->OpenEmpty(); // no work given: the statement would return no row
        else if (ds != tbNtf || readQueue)
            ds->Open();
    }
    LoadCfg(false);
}

bool TDM::OpenQueue()
{
    if (tbNtf->Active())
        return false;
    tbNtf->Open();
    return true;
}

void TDM::refreshQueue()
{
    // A queue not read yet is read afresh when it is first wanted.
    if (tbNtf->Active())
        tbNtf->Refresh();
}

void TDM::LoadCfg(bool reopen)
{
    if (reopen) {
        tbCfg->Close();
        tbCfg->Open();
    }
    CfgIni->SetText(tbCfg->Active() ? tbCfg->Value(QStringLiteral("Cfg")).toString() : QString());
}

void TDM::SaveCfg()
{
    if (!DB->Connected())
        return;
    const QString text = CfgIni->Text();
    tbCfg->Edit(); // on an empty table: a new row
    tbCfg->SetValue(QStringLiteral("Cfg"), text);
    tbCfg->Post();
}

void TDM::SetNtfTimerText(const QString& text)
{
    if (text == m_ntfTimerText)
        return;
    m_ntfTimerText = text;
    Q_EMIT NtfTimerTextChanged(text);
}

void TDM::RestartNtfTimer(bool reset)
{
    tmrSenfNtf->stop();
    if (!IsNtfEnabled())
        return;
    if (reset)
        m_ntfCountdownMs = m_ntfInterval * 1000;
    // A tick that starts a run leaves the countdown off; the run's end turns it on again.
    const bool startsRun = m_ntfCountdownMs <= 1;
    tmrSenfNtfTimer();
    if (!startsRun)
        tmrSenfNtf->start();
}

void TDM::DisableNtfTimer()
{
    stopCountdown();
    SetNtfTimerText(QStringLiteral("Отправка сообщений отключена"));
}

void TDM::stopCountdown()
{
    tmrSenfNtf->stop();
    m_ntfCountdownMs += m_ntfInterval * 1000;
}

void TDM::HaltNtfTimer()
{
    tmrSenfNtf->stop();
    SetNtfTimerText(QStringLiteral("Обработка очереди сообщений остановлена"));
}

void TDM::tmrSenfNtfTimer()
{
    if (m_ntfCountdownMs <= 1) {
        // Off as DisableNtfTimer leaves it, with the run's text at once.
        stopCountdown();
        SetNtfTimerText(QStringLiteral("Выполняется обработка очереди сообщений..."));
        // Let the label paint before the run starts; input waits for the next turn.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // A run still going (a booking message's, ending right now perhaps) drops the
        // request; its end may already be past, so the countdown starts again here.
        if (!StartSendThr(0))
            RestartNtfTimer(true);
        return;
    }
    SetNtfTimerText(QStringLiteral("Обработка очереди сообщений через ") +
                    NtfCountdownText(m_ntfCountdownMs));
    m_ntfCountdownMs -= 1000;
}

void TDM::AfterSendRun(bool restartTimer)
{
    if (!IsNtfEnabled())
        return;
    RestartNtfTimer(restartTimer);
    StartDailyBackup();
}

bool TDM::IsSendThrRunning() const
{
    return SendThr && !SendThr->Ended();
}

bool TDM::StartSendThr(int ntfId)
{
    if (SendThr && SendThr->Ended()) {
        SendThr->wait();
        SendThr.reset();
    }
    if (SendThr)
        return false; // a run is still going: the request is dropped
    SendThr = std::make_unique<TNtfSendThr>(*this, ntfId);
    // Told once the thread has ended, unless StopSendThr (whose caller waited) freed it first.
    const quint64 serial = ++m_sendThrSerial;
    connect(
        SendThr.get(), &QThread::finished, this,
        [this, serial] {
            if (SendThr && serial == m_sendThrSerial)
                Q_EMIT SendThrFinished();
        },
        Qt::QueuedConnection);
    SendThr->start();
    return true;
}

void TDM::StopSendThr()
{
    if (!SendThr)
        return;
    if (!SendThr->Ended()) {
        SendThr->requestInterruption();
        SendThr->WaitServing();
    }
    SendThr->wait();
    SendThr.reset();
}

void TDM::tbNtfCalcFields(TDataSet& ntf)
{
    ntf.SetValue(QStringLiteral("clcStsNm"), NtfStateName(ntf.Value(QStringLiteral("Sts"))));
    const QVariant text = ntf.Value(QStringLiteral("Msg"));
    ntf.SetValue(QStringLiteral("clcMsg"),
                 IsNull(text) ? QString() : CutUtf8(text.toString(), NtfCalcFieldBytes));
}

void TDM::tbDTBeforeDelete(TDataSet& works)
{
    qrDelDTNtf->SetParam(QStringLiteral("pDTID"), works.Value(QStringLiteral("DTID")));
    qrDelDTNtf->ExecSQL();
    DB->NotifyChange(QStringLiteral("tbNtf"));
    refreshQueue();
}

int TDM::InsertNtf(const QVariant& workId, const QDateTime& due, const QString& recvTmpl,
                   const QString& sbjTmpl, const QString& msgTmpl)
{
    return AddNtfRow(workId, due, ExpandTemplate(recvTmpl), ExpandTemplate(sbjTmpl),
                     ExpandTemplate(msgTmpl));
}

int TDM::AddNtfRow(const QVariant& workId, const QDateTime& due, const QString& recv,
                   const QString& sbj, const QString& msg)
{
    OpenQueue(); // the new row takes its place among the rows read
    tbNtf->Insert();
    tbNtf->SetValue(QStringLiteral("DT"), workId);
    tbNtf->SetValue(QStringLiteral("ADt"), Clock::Now());
    tbNtf->SetValue(QStringLiteral("SDt"), due.isValid() ? due : Clock::Now());
    tbNtf->SetValue(QStringLiteral("Sts"), int(nsWaiting));
    // A long client name or phone may push the recipient or the subject past its column:
    // cut at a character, so the work still gets its notification (as the view cuts Msg).
    tbNtf->SetValue(QStringLiteral("Recv"), CutChars(recv, kNtfTextChars));
    tbNtf->SetValue(QStringLiteral("Msg"), msg);
    tbNtf->SetValue(QStringLiteral("Sbj"), CutChars(sbj, kNtfTextChars));
    tbNtf->Post();
    return tbNtf->Value(QStringLiteral("NtfID")).toInt();
}

void TDM::tbDTAfterPost(TDataSet& works)
{
    // The templates of the one configuration row; a missing row or an empty column is an
    // empty template.
    const auto tmpl = [this](const char* column) {
        const QVariant v = tbCfg->RowValue(0, tbCfg->FieldIndex(QLatin1String(column)));
        return IsNull(v) ? QString() : v.toString();
    };
    const QString recvTmpl = tmpl("NtfToEmlTmpl");
    const QString sbjTmpl = tmpl("NtfSbjTmpl");

    // A work without a begin has nothing to be reminded of; one whose begin has passed gets
    // no message at all (its waiting ones still go).
    const QVariant begin = works.Value(QStringLiteral("BeginDT"));
    const QDateTime beginDT = IsNull(begin) ? QDateTime() : begin.toDateTime();
    const bool passed = WorkBeginPassed(beginDT, Clock::Now());
    int bookingId = 0;
    try {
        // Deleting the waiting rows and inserting the new ones succeed or fail together, so a
        // work never loses its waiting reminder without getting the new one. Inside the
        // caller's transaction this is a savepoint.
        TTransaction transaction(*DB);
        tbDTBeforeDelete(works);
        const QVariant workId = works.Value(QStringLiteral("DTID"));
        if (!passed)
            bookingId = InsertNtf(workId, QDateTime(), recvTmpl, sbjTmpl, tmpl("MsgRec"));
        if (!passed && beginDT.isValid() &&
            WholeHoursBetween(Clock::Now(), beginDT) >= RmdLeadHours)
            InsertNtf(workId, beginDT.addSecs(-qint64(RmdLeadHours) * 3600), recvTmpl, sbjTmpl,
                      tmpl("MsgRmd"));
        transaction.Commit();
    } catch (...) {
        // The rows were rolled back: drop a half-made row and show what the table holds.
        if (tbNtf->State() == TDataSetState::Insert)
            tbNtf->Cancel();
        try {
            refreshQueue();
        } catch (const Exception&) {
            // the first error is the one to report
        }
        throw;
    }

    if (!IsNtfEnabled() || bookingId == 0)
        return;
    // The booking message goes out at once. A run writes the rows' states, which must not
    // wait for the caller's commit: inside a caller's transaction the run starts once the
    // caller has returned.
    if (DB->InTransaction())
        QMetaObject::invokeMethod(
            this, [this, bookingId] { SendNow(bookingId); }, Qt::QueuedConnection);
    else
        SendNow(bookingId);
}

void TDM::SendNow(int ntfId)
{
    HaltNtfTimer();
    StopSendThr();
    StartSendThr(ntfId);
}

} // namespace vistemar
