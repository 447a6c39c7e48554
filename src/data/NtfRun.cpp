#include "NtfRun.h"

#include "Connection.h"
#include "DataSet.h"
#include "Schema.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/NtfQueue.h"
#include "core/Value.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>
#include <algorithm>
#include <exception>

namespace vistemar {

namespace {

const QString kDueRowsSQL = QStringLiteral("SELECT * FROM tbNtf WHERE (Sts=0) AND (SDt <= :pDt);");
const QString kOneRowSQL = QStringLiteral("SELECT * FROM tbNtf WHERE NtfID=:pNtfID;");
const QString kWorkSQL =
    QStringLiteral("SELECT tbDT.BeginDT, tbDT.EndDT FROM tbDT WHERE (((tbDT.DTID)=:pDTID));");
// Taking a row: only a row still waiting changes, so of two runs that try one row at
// once exactly one sees a changed row.
const QString kClaimSQL =
    QStringLiteral("UPDATE tbNtf SET Sts = 1, PDt = :pDt WHERE (NtfID = :pNtfID) AND (Sts = 0);");
const QString kWriteStsSQL =
    QStringLiteral("UPDATE tbNtf SET Sts = :pSts, PDt = :pDt WHERE NtfID = :pNtfID;");

QString text(const QVariant& value)
{
    return VarNvl(value, QString()).toString();
}

} // namespace

TNtfRun::TNtfRun(TConnection& db, int ntfId)
    : m_db(db)
    , m_ntfId(ntfId)
    , m_qrNtf(std::make_unique<TDataSet>(&db, QStringLiteral("FQrNtf")))
    , m_qrDT(std::make_unique<TDataSet>(&db, QStringLiteral("FQrDT")))
{
    m_qrNtf->SetFields(Schema::NtfFields());
    m_qrNtf->SetReadOnly(true);
    m_qrDT->SetFields({TFieldDef{QStringLiteral("BeginDT"), TFieldType::DateTime, true},
                       TFieldDef{QStringLiteral("EndDT"), TFieldType::DateTime, true}});
    m_qrDT->SetReadOnly(true);
}

TNtfRun::~TNtfRun() = default;

const QString& TNtfRun::DueRowsStatement()
{
    return kDueRowsSQL;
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

void TNtfRun::Execute()
{
    m_needRefresh = false;
    m_counts = {};
    m_error.clear();
    const TNtfRunKind kind = m_ntfId == 0 ? TNtfRunKind::Queue : TNtfRunKind::SingleRow;
    try {
        sync([this] { OpenNtfQuery(); });
        m_counts.selected = m_qrNtf->RecordCount();
        if (m_counts.selected == 0)
            sleepWhileEmpty();
        for (m_row = 0; m_row < m_counts.selected; ++m_row) {
            if (terminated())
                break;
            const QDateTime sdt =
                VarNvl(rowValue(QStringLiteral("SDt")), ZeroDateTime()).toDateTime();
            const int dtId = VarNvl(rowValue(QStringLiteral("DT")), 0).toInt();
            sync([this, dtId] { OpenDTQuery(dtId); });
            if (terminated())
                break;
            const QDateTime begin =
                m_qrDT->IsEmpty() ? QDateTime()
                                  : VarNvl(m_qrDT->RowValue(0, 0), ZeroDateTime()).toDateTime();
            const QDateTime deadline = NtfDeadline(kind, sdt, begin);
            if (terminated())
                break;

            // From here on the row is finished before a stop request is looked at again.
            bool claimed = false;
            sync([this, &claimed] {
                claimed = ClaimRow();
                if (claimed) {
                    SyncViewRow();
                    LoadMsgData();
                }
            });
            if (!claimed) {
                ++m_counts.skipped;
                continue;
            }
            if (NtfExpired(Clock::Now(), deadline)) {
                m_sts = nsExpired;
                ++m_counts.expired;
            } else {
                const int result = SendNtfMail(m_smtp.FromEml, m_recv, m_smtp.SMTPUsr,
                                               m_smtp.SMTPPwd, m_smtp.SMTPSrv, m_smtp.SMTPPrt,
                                               m_smtp.FromNm, m_sbj, m_msg, MailOptions);
                m_sts = NtfStsOfSendResult(result);
                if (result == 0) {
                    ++m_counts.sent;
                } else {
                    ++m_counts.failed;
                    ++m_counts.failedByState[m_sts];
                }
            }
            sync([this] {
                WriteSts();
                SyncViewRow();
            });
        }
    } catch (const std::exception& e) {
        m_error = QString::fromUtf8(e.what());
    } catch (...) {
        m_error = QStringLiteral("unknown error");
    }
    m_smtp.SMTPPwd.clear();

    // The closing steps run after an error too, each on its own.
    const auto closing = [this](const std::function<void()>& step) {
        try {
            sync(step);
        } catch (const std::exception& e) {
            if (m_error.isEmpty())
                m_error = QString::fromUtf8(e.what());
        } catch (...) {
        }
    };
    closing([this] { CloseQueries(); });
    if (m_needRefresh)
        closing([this] { RefreshView(); });
    m_restartTimer = m_ntfId == 0;
    if (AfterRun)
        closing([this] { AfterRun(m_restartTimer); });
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
        m_qrNtf->SetSQL({kDueRowsSQL});
        m_qrNtf->SetParam(QStringLiteral("pDt"), Clock::Now());
    } else {
        m_qrNtf->SetSQL({kOneRowSQL});
        m_qrNtf->SetParam(QStringLiteral("pNtfID"), m_ntfId);
    }
    m_qrNtf->Open();
}

void TNtfRun::OpenDTQuery(int dtId)
{
    m_qrDT->Close();
    m_qrDT->SetSQL({kWorkSQL});
    m_qrDT->SetParam(QStringLiteral("pDTID"), dtId);
    m_qrDT->Open();
}

bool TNtfRun::ClaimRow()
{
    TParams params;
    params.Set(QStringLiteral("pDt"), Clock::Now());
    params.Set(QStringLiteral("pNtfID"), rowValue(QStringLiteral("NtfID")));
    // The claim needs no sync of its own: the outcome's commit, synced, carries it to the
    // disk. A power failure between the two may let the row be sent once more; any other
    // failure keeps the claim.
    if (m_db.ExecuteUpdateUnsynced(kClaimSQL, params) != 1)
        return false;
    // The other workstations' queue views show the row as taken.
    m_db.NotifyChange(QStringLiteral("tbNtf"));
    return true;
}

void TNtfRun::WriteSts()
{
    TParams params;
    params.Set(QStringLiteral("pSts"), m_sts);
    params.Set(QStringLiteral("pDt"), Clock::Now());
    params.Set(QStringLiteral("pNtfID"), rowValue(QStringLiteral("NtfID")));
    m_db.Execute(kWriteStsSQL, params);
    m_db.NotifyChange(QStringLiteral("tbNtf"));
}

void TNtfRun::SyncViewRow()
{
    if (!ViewDS || !ViewDS->Active())
        return;
    // A row being edited in the view is left alone; the whole view is read again at the end.
    if (ViewDS->State() != TDataSetState::Browse) {
        m_needRefresh = true;
        return;
    }
    const int position = ViewDS->RecNo();
    if (!ViewDS->Locate(QStringLiteral("NtfID"), rowValue(QStringLiteral("NtfID"))) ||
        !ViewDS->RefreshRow())
        m_needRefresh = true;
    if (position >= 1 && position <= ViewDS->RecordCount())
        ViewDS->SetRecNo(position);
}

void TNtfRun::RefreshView()
{
    if (ViewDS && ViewDS->Active() && ViewDS->State() == TDataSetState::Browse)
        ViewDS->Refresh();
    m_needRefresh = false;
}

void TNtfRun::LoadMsgData()
{
    m_smtp = SmtpSettings ? SmtpSettings() : TSmtpSettings{};
    m_recv = text(rowValue(QStringLiteral("Recv")));
    m_sbj = text(rowValue(QStringLiteral("Sbj")));
    m_msg = text(rowValue(QStringLiteral("Msg")));
}

void TNtfRun::CloseQueries()
{
    m_qrNtf->Close();
    m_qrDT->Close();
}

} // namespace vistemar
