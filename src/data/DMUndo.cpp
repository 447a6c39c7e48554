// The data module's moving of a work and the undo of the last delete or move.
//
// Whether another workstation changed a work since this one deleted or moved it is told by
// the row itself: the row as the change left it is kept and compared, column by column, with
// the row stored when the undo runs, under the write lock.

#include "Schema.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/NtfState.h"
#include "core/Value.h"
#include "frm_DM.h"

namespace vistemar {

namespace {

const QString kDTID = QStringLiteral("DTID");

// The rows a statement reads, each as the values of `fields` in their order (read and
// converted as the datasets read them, so two reads of the same row compare equal).
QList<QVariantList> readRows(TConnection& db, const QString& sql, const QList<TFieldDef>& fields,
                             const QVariant& workId)
{
    TDataSet q(&db, QStringLiteral("qrUndo"));
    q.SetSQL({sql});
    q.SetFields(fields);
    q.SetReadOnly(true);
    q.SetParam(QStringLiteral("pDTID"), workId);
    q.Open();
    QList<QVariantList> rows;
    for (int row = 0; row < q.RecordCount(); ++row) {
        QVariantList values;
        for (int i = 0; i < fields.size(); ++i)
            values.append(q.RowValue(row, i));
        rows.append(values);
    }
    return rows;
}

// The stored row of a work; empty when there is none.
QVariantList storedWork(TConnection& db, const QVariant& workId)
{
    const QList<QVariantList> rows =
        readRows(db, QStringLiteral("SELECT * FROM tbDT WHERE tbDT.DTID = :pDTID;"),
                 Schema::DTFields(), workId);
    return rows.isEmpty() ? QVariantList() : rows.first();
}

// The work's notifications that wait to be sent, by key.
QList<QVariantList> waitingNtf(TConnection& db, const QVariant& workId)
{
    return readRows(db,
                    QStringLiteral("SELECT * FROM tbNtf WHERE tbNtf.DT = :pDTID AND tbNtf.Sts = %1 "
                                   "ORDER BY tbNtf.NtfID;")
                        .arg(int(nsWaiting)),
                    Schema::NtfFields(), workId);
}

// The current row of a dataset in the order of its fields.
QVariantList currentRow(const TDataSet& ds)
{
    QVariantList values;
    for (const TFieldDef& f : Schema::DTFields())
        values.append(ds.Value(f.name));
    return values;
}

// Inserts a row with its own key (every column given).
void insertRow(TConnection& db, const QString& table, const QList<TFieldDef>& fields,
               const QVariantList& values)
{
    QStringList columns;
    QStringList names;
    TParams params;
    for (int i = 0; i < fields.size(); ++i) {
        columns << fields.at(i).name;
        names << QLatin1Char(':') + fields.at(i).name;
        params.Set(fields.at(i).name, values.value(i));
    }
    db.Execute(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
            .arg(table, columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
        params);
}

int fieldIndex(const QString& name)
{
    const QList<TFieldDef> fields = Schema::DTFields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).name == name)
            return i;
    }
    return -1;
}

QDateTime rowDateTime(const QVariantList& row, const QString& name)
{
    const QVariant v = row.value(fieldIndex(name));
    return IsNull(v) ? ZeroDateTime() : v.toDateTime();
}

} // namespace

int TDM::TUndoRecord::WorkId() const
{
    return work.isEmpty() ? 0 : VarNvl(work.value(fieldIndex(kDTID)), 0).toInt();
}

int TDM::TUndoRecord::MasterId() const
{
    return VarNvl(work.value(fieldIndex(QStringLiteral("Mstr"))), 0).toInt();
}

QDateTime TDM::TUndoRecord::Begin() const
{
    return rowDateTime(work, QStringLiteral("BeginDT"));
}

TDM::TMoveOutcome TDM::relocate(int workId, int masterId, const QDateTime& begin,
                                const QDateTime& newEnd, const QVariantList* expected,
                                QVariantList& before, bool& stored)
{
    if (!LoadWork(workId))
        return TMoveOutcome::Changed;
    before = currentRow(*tbDT);
    if (expected && before != *expected)
        return TMoveOutcome::Changed;
    const QDateTime oldBegin = rowDateTime(before, QStringLiteral("BeginDT"));
    // Without an end given, the work keeps its length.
    const QDateTime oldEnd = rowDateTime(before, QStringLiteral("EndDT"));
    const QDateTime end = newEnd.isValid() ? newEnd : begin.addSecs(oldBegin.secsTo(oldEnd));
    if (VarNvl(tbDT->Value(QStringLiteral("Mstr")), 0).toInt() == masterId && oldBegin == begin &&
        rowDateTime(before, QStringLiteral("EndDT")) == end)
        return TMoveOutcome::Unchanged;
    tbDT->Edit();
    tbDT->SetValue(QStringLiteral("Mstr"), masterId);
    tbDT->SetValue(QStringLiteral("BeginDT"), begin);
    tbDT->SetValue(QStringLiteral("EndDT"), end);
    // The row read above must still be the stored one when the lock is held: a move never
    // overwrites another workstation's change made in between.
    const QVariantList read = before;
    const TSaveResult result = saveWorkChecked(
        oldBegin, [&] { return storedWork(*DB, workId) == read; }, stored);
    if (result == TSaveResult::Saved)
        return TMoveOutcome::Moved;
    if (tbDT->State() != TDataSetState::Browse)
        tbDT->Cancel();
    return result == TSaveResult::Busy ? TMoveOutcome::Busy : TMoveOutcome::Changed;
}

TDM::TMoveOutcome TDM::MoveWork(int workId, int masterId, const QDateTime& begin)
{
    QVariantList before;
    bool stored = false;
    const auto remember = [&] {
        m_undo = TUndoRecord{TUndoKind::Move, before, storedWork(*DB, workId), {}};
    };
    try {
        const TMoveOutcome outcome =
            relocate(workId, masterId, begin, QDateTime(), nullptr, before, stored);
        if (outcome == TMoveOutcome::Moved)
            remember();
        return outcome;
    } catch (...) {
        // Stored, but its notifications failed: the move is still the change to undo.
        if (stored) {
            try {
                remember();
            } catch (const Exception&) {
                m_undo = {}; // the first error is the one to report
            }
        }
        throw;
    }
}

void TDM::DeleteWork()
{
    if (tbDT->State() == TDataSetState::Insert) {
        tbDT->Cancel();
        return;
    }
    const QVariant workId = tbDT->Value(kDTID);
    TUndoRecord record{TUndoKind::Delete, {}, {}, {}};
    {
        // What is kept for the undo and what the delete removes are read under one lock.
        TTransaction transaction(*DB);
        record.work = storedWork(*DB, workId);
        record.waiting = waitingNtf(*DB, workId);
        tbDT->Delete();
        transaction.Commit();
    }
    if (!record.work.isEmpty())
        m_undo = record;
}

TDM::TUndoOutcome TDM::undoDelete()
{
    const QVariant workId = m_undo.WorkId();
    {
        TTransaction transaction(*DB);
        if (!storedWork(*DB, workId).isEmpty()) {
            m_undo = {};
            return TUndoOutcome::Changed;
        }
        if (CheckTimeBusy(m_undo.MasterId(), m_undo.WorkId(), m_undo.Begin(),
                          rowDateTime(m_undo.work, QStringLiteral("EndDT"))))
            return TUndoOutcome::Busy;
        insertRow(*DB, QStringLiteral("tbDT"), Schema::DTFields(), m_undo.work);
        for (const QVariantList& ntf : std::as_const(m_undo.waiting))
            insertRow(*DB, QStringLiteral("tbNtf"), Schema::NtfFields(), ntf);
        DB->NotifyChange(QStringLiteral("tbDT"));
        if (!m_undo.waiting.isEmpty())
            DB->NotifyChange(QStringLiteral("tbNtf"));
        transaction.Commit();
    }
    m_undo = {};
    LoadWork(workId.toInt());
    refreshQueue();
    return TUndoOutcome::Undone;
}

TDM::TUndoOutcome TDM::UndoLast()
{
    switch (m_undo.kind) {
    case TUndoKind::None:
        return TUndoOutcome::Nothing;
    case TUndoKind::Delete:
        return undoDelete();
    case TUndoKind::Move:
        break;
    }
    const TUndoRecord record = m_undo;
    QVariantList before;
    bool stored = false;
    TMoveOutcome outcome = TMoveOutcome::Changed;
    try {
        outcome = relocate(record.WorkId(), record.MasterId(), record.Begin(),
                           rowDateTime(record.work, QStringLiteral("EndDT")), &record.moved, before,
                           stored);
    } catch (...) {
        if (stored)
            m_undo = {};
        throw;
    }
    switch (outcome) {
    case TMoveOutcome::Busy:
        return TUndoOutcome::Busy;
    case TMoveOutcome::Changed:
        m_undo = {};
        return TUndoOutcome::Changed;
    case TMoveOutcome::Moved:
    case TMoveOutcome::Unchanged:
        break;
    }
    m_undo = {};
    return TUndoOutcome::Undone;
}

} // namespace vistemar
