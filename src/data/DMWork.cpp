// The data module's part of the schedule: the overlap check and the saving of one work.

#include "Clients.h"
#include "core/DateTime.h"
#include "core/Value.h"
#include "frm_DM.h"

#include <functional>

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

// What the user typed into the row being stored: put back into a new edit when the post
// ran but its transaction was rolled back, so a failed save loses nothing.
class TTypedRow
{
public:
    explicit TTypedRow(const TDataSet& works)
        : m_inserting(works.State() == TDataSetState::Insert)
    {
        for (const TFieldDef& f : works.Fields()) {
            if (!f.calculated)
                m_values.append({f.name, works.Value(f.name)});
        }
        m_key = works.Value(QStringLiteral("DTID"));
    }

    // After tbDT was read again: a new row gets a new edit, a stored one is edited where the
    // typed values differ from the stored ones. A work deleted meanwhile is not brought back.
    void Restore(TDataSet& works) const
    {
        if (m_inserting) {
            works.Append();
        } else if (works.Locate(QStringLiteral("DTID"), m_key)) {
            works.Edit();
        } else {
            return;
        }
        for (const auto& [name, value] : m_values) {
            if (name == QLatin1String("DTID"))
                continue;
            if (m_inserting || works.Value(name) != value)
                works.SetValue(name, value);
        }
    }

private:
    bool m_inserting;
    QVariant m_key;
    QList<QPair<QString, QVariant>> m_values;
};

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
    bool stored = false;
    return saveWorkChecked(oldBegin, {}, stored) == TSaveResult::Saved;
}

TDM::TSaveResult TDM::saveWorkChecked(const QDateTime& oldBegin,
                                      const std::function<bool()>& stillAsRead, bool& stored)
{
    TDataSet& works = *tbDT;
    const QDateTime begin = dateTimeOrZero(works.Value(QStringLiteral("BeginDT")));
    const QDateTime end = dateTimeOrZero(works.Value(QStringLiteral("EndDT")));
    const int workId = VarNvl(works.Value(QStringLiteral("DTID")), 0).toInt();
    const int masterId = VarNvl(works.Value(QStringLiteral("Mstr")), 0).toInt();

    // The write lock is taken before the check (SQLite: BEGIN IMMEDIATE), so the check
    // and the post see and change the table as one step. A server database adds its own
    // locking here.
    TSaveResult result = TSaveResult::Saved;
    bool notify = false;
    const TTypedRow typed(works);
    try {
        TTransaction transaction(*DB);
        if (stillAsRead && !stillAsRead())
            result = TSaveResult::Changed;
        else if (CheckTimeBusy(masterId, workId, begin, end))
            result = TSaveResult::Busy;
        if (result == TSaveResult::Saved) {
            // A new work and a moved begin get their notifications; other changes keep the
            // ones the work has.
            notify = works.State() == TDataSetState::Insert || begin != dateTimeOrZero(oldBegin);
            TDetachedAfterPost detached(works);
            PostWork(works);
            Clients::StoreWork(
                *DB, works.Value(QStringLiteral("DTID")), works.Value(QStringLiteral("ClntNm")),
                works.Value(QStringLiteral("ClntTel")), works.Value(QStringLiteral("BeginDT")));
            transaction.Commit();
        }
    } catch (...) {
        // Nothing was stored. A post that failed kept the edit; one that ran before the
        // commit failed has left a row the database does not hold: tbDT is read again and
        // the typing goes into a new edit.
        if (works.State() == TDataSetState::Browse) {
            try {
                works.Refresh();
                typed.Restore(works);
            } catch (...) {
            }
        }
        throw;
    }
    if (result != TSaveResult::Saved) {
        // tbDT shows what took the time, and the edit stays for the user to change or give
        // up.
        works.Cancel();
        works.Refresh();
        typed.Restore(works);
        return result;
    }
    stored = true;
    // The notifications follow the committed work, outside its transaction: when making
    // them fails, the error is reported with the work stored and its old notifications
    // kept (their own transaction), and a sending run is never started inside a
    // transaction of the save.
    if (notify && works.AfterPost)
        works.AfterPost(works);
    return TSaveResult::Saved;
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
        DeleteWork();
        return TWorkEditOutcome::Deleted;
    default:
        return TWorkEditOutcome::Nothing;
    }
}

} // namespace vistemar
