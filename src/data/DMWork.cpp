// The data module's part of the schedule: the overlap check and the saving of one work.

#include "core/DateTime.h"
#include "core/Value.h"
#include "frm_DM.h"

namespace vistemar {

namespace {

QDateTime dateTimeOrZero(const QVariant& value)
{
    return IsNull(value) ? ZeroDateTime() : value.toDateTime();
}

// Takes a dataset's after-post handler off until the end of the scope.
class TDetachedAfterPost
{
public:
    explicit TDetachedAfterPost(TDataSet& dataSet)
        : m_dataSet(dataSet)
        , m_handler(std::exchange(dataSet.AfterPost, nullptr))
    {}
    ~TDetachedAfterPost() { m_dataSet.AfterPost = std::move(m_handler); }
    TDetachedAfterPost(const TDetachedAfterPost&) = delete;
    TDetachedAfterPost& operator=(const TDetachedAfterPost&) = delete;

private:
    TDataSet& m_dataSet;
    TDataSet::Event m_handler;
};

// Brings tbDT back to what the database holds after a refused or failed save.
void discardEdit(TDataSet& works)
{
    works.Cancel();
    works.Refresh();
}

} // namespace

bool TDM::CheckTimeBusy(int masterId, int workId, const QDateTime& begin, const QDateTime& end)
{
    qrChkTime->Close();
    qrChkTime->SetParam(QStringLiteral("pFDt"), begin);
    qrChkTime->SetParam(QStringLiteral("pLDt"), end);
    qrChkTime->SetParam(QStringLiteral("pMstr"), masterId);
    qrChkTime->SetParam(QStringLiteral("pDTID"), workId);
    qrChkTime->Open();
    const bool busy = VarNvl(qrChkTime->Value(QStringLiteral("Rslt")), 0).toInt() > 0;
    qrChkTime->Close();
    return busy;
}

bool TDM::LoadWork(int workId)
{
    tbDT->Close();
    tbDT->SetParam(QStringLiteral("pDTID"), workId);
    tbDT->Open();
    return !tbDT->IsEmpty();
}

void TDM::PostWork(TDataSet& dataSet)
{
    if (dataSet.State() == TDataSetState::Edit || dataSet.State() == TDataSetState::Insert)
        dataSet.Post();
}

bool TDM::SaveWorkChecked(const QDateTime& oldBegin)
{
    TDataSet& works = *tbDT;
    const QDateTime begin = dateTimeOrZero(works.Value(QStringLiteral("BeginDT")));
    const QDateTime end = dateTimeOrZero(works.Value(QStringLiteral("EndDT")));
    const int workId = VarNvl(works.Value(QStringLiteral("DTID")), 0).toInt();
    const int masterId = VarNvl(works.Value(QStringLiteral("Mstr")), 0).toInt();

    // The write lock is taken before the check (SQLite: BEGIN IMMEDIATE), so the check
    // and the post see and change the table as one step. A server database adds its own
    // locking here.
    bool refused = false;
    bool notify = false;
    try {
        TTransaction transaction(*DB);
        refused = CheckTimeBusy(masterId, workId, begin, end);
        if (!refused) {
            // A new work and a moved begin get their notifications; other changes keep the
            // ones the work has.
            notify = works.State() == TDataSetState::Insert || begin != dateTimeOrZero(oldBegin);
            TDetachedAfterPost detached(works);
            PostWork(works);
            transaction.Commit();
        }
    } catch (...) {
        // Nothing was stored: the row in memory must not pretend otherwise.
        try {
            discardEdit(works);
        } catch (...) {
        }
        throw;
    }
    if (refused) {
        discardEdit(works);
        return false;
    }
    // The notifications follow the committed work, outside its transaction: when making
    // them fails, the error is reported with the work stored and its old notifications
    // kept (their own transaction), and a sending run is never started inside a
    // transaction of the save.
    if (notify && works.AfterPost)
        works.AfterPost(works);
    return true;
}

TDM::TWorkEditOutcome TDM::ApplyWorkEdit(int modalResult, const QDateTime& oldBegin)
{
    switch (modalResult) {
    case mrOk:
        return SaveWorkChecked(oldBegin) ? TWorkEditOutcome::Saved : TWorkEditOutcome::Refused;
    case mrCancel:
        tbDT->Cancel();
        return TWorkEditOutcome::Cancelled;
    case mrAbort:
        // The delete withdraws the work's waiting notifications in its own transaction.
        tbDT->Delete();
        return TWorkEditOutcome::Deleted;
    default:
        return TWorkEditOutcome::Nothing;
    }
}

} // namespace vistemar
