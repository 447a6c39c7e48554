/*
 * Fills a day layout of the schedule from the shared database. ScheduleDate reads the schedule
 * date back from qrMstrDay's pDt parameter. ReadDayWorks sets that parameter, reads the whole day
 * from tbDT in one query and hands each work to the layout row of its master. ReadDayHours reads
 * the weekday hours and the dated exceptions of all masters in one query and sets each row's
 * working time from them. Both functions find a row by master through a map built from the
 * layout's RowMstrID, so the layout's rows must be in place before either is called.
 */
#include "ScheduleDay.h"

#include "Connection.h"
#include "DataSet.h"
#include "Schema.h"
#include "core/DateTime.h"
#include "core/Value.h"

#include <QHash>
#include <QSqlQuery>
#include <optional>

namespace vistemar {

QDate ScheduleDate(const TDataSet& qrMstrDay)
{
    const QVariant value = qrMstrDay.Param(QStringLiteral("pDt"));
    return IsNull(value) ? ZeroDateTime().date() : value.toDateTime().date();
}

void ReadDayWorks(TDataSet& qrMstrDay, TDayLayout& layout, QDate date, const TSetCellText& setText,
                  const TOnDayWork& onWork)
{
    qrMstrDay.Close();
    // The date is set before the early return below, so ScheduleDate gives `date` even when the
    // layout has no master row and nothing is read.
    qrMstrDay.SetParam(QStringLiteral("pDt"), MakeDateTime(date));
    if (layout.RowCount() <= TDayLayout::FixedRows)
        return;

    // The rows of the masters shown, by key.
    QHash<int, int> rowOf;
    // If a master key appeared on two rows, QHash::insert would keep the last of them.
    for (int r = TDayLayout::FixedRows; r < layout.RowCount(); ++r)
        rowOf.insert(layout.RowMstrID.at(r), r);

    // One query for the whole day, ordered by master and begin: each master's works come
    // in the order of qrMstrDay (its works that begin on the day, by begin), at a fraction
    // of the cost of one query per master. Kept prepared: read at start and at every day
    // change (on the server one round trip instead of three).
    TDataSet day(qrMstrDay.Connection(), QStringLiteral("qrDay"));
    // The window runs from midnight of the date up to, but not including, the next midnight, so a
    // work that begins exactly at the next midnight belongs to the next day.
    day.SetSQL({QStringLiteral("SELECT %1").arg(Schema::Columns(qrMstrDay.Fields())),
                QStringLiteral("FROM tbDT"),
                QStringLiteral("WHERE (((tbDT.BeginDT)>=:pDt And "
                               "(tbDT.BeginDT)<DateAdd(\"d\",1,:pDt)))"),
                QStringLiteral("ORDER BY tbDT.Mstr, tbDT.BeginDT;")});
    day.SetFields(qrMstrDay.Fields());
    day.SetReadOnly(true);
    day.SetKept(true);
    // Takes the value that was just set on qrMstrDay, so both datasets read the same day.
    day.SetParam(QStringLiteral("pDt"), qrMstrDay.Param(QStringLiteral("pDt")));
    day.Open();

    const int fDTID = day.FieldIndex(QStringLiteral("DTID"));
    const int fMstr = day.FieldIndex(QStringLiteral("Mstr"));
    const int fBegin = day.FieldIndex(QStringLiteral("BeginDT"));
    const int fEnd = day.FieldIndex(QStringLiteral("EndDT"));
    const int fTxt = day.FieldIndex(QStringLiteral("Txt"));
    const int fClntNm = day.FieldIndex(QStringLiteral("ClntNm"));
    const int fClntTel = day.FieldIndex(QStringLiteral("ClntTel"));
    for (int i = 0; i < day.RecordCount(); ++i) {
        // A null Mstr becomes 0 and is then skipped unless a row has master key 0. Works of
        // masters without a row are skipped as well.
        const auto row = rowOf.constFind(VarNvl(day.RowValue(i, fMstr), 0).toInt());
        if (row == rowOf.cend())
            continue;
        const int r = *row;
        TDayWork work;
        work.DTID = VarNvl(day.RowValue(i, fDTID), 0).toInt();
        const QVariant begin = day.RowValue(i, fBegin);
        const QVariant end = day.RowValue(i, fEnd);
        // A null begin or end leaves the default value of TDayWork in place.
        if (!IsNull(begin))
            work.BeginDT = begin.toDateTime();
        if (!IsNull(end))
            work.EndDT = end.toDateTime();
        work.Txt = WorkBlockText(day.RowValue(i, fTxt).toString(),
                                 fClntNm >= 0 ? day.RowValue(i, fClntNm).toString() : QString());
        // The layout gives only the column, and the lambda adds the master's row r. setText may be
        // empty.
        layout.MarkWork(r, work, [&setText, r](int col, const QString& text) {
            if (setText)
                setText(col, r, text);
        });
        // Called after the cells are marked, in the query's order: by master, then by begin.
        if (onWork)
            onWork({r, work, day.RowValue(i, fClntNm).toString(),
                    day.RowValue(i, fClntTel).toString()});
    }
}

void ReadDayHours(TConnection& db, TDayLayout& layout)
{
    if (layout.RowCount() <= TDayLayout::FixedRows)
        return;
    QHash<int, int> rowOf;
    for (int r = TDayLayout::FixedRows; r < layout.RowCount(); ++r)
        rowOf.insert(layout.RowMstrID.at(r), r);

    TParams p;
    // QDate::dayOfWeek gives 1 for Monday through 7 for Sunday, and tbMstrHrs.WDay is compared
    // with that number.
    p.Set(QStringLiteral("pWDay"), layout.Date().dayOfWeek());
    p.Set(QStringLiteral("pDt"), MakeDateTime(layout.Date()));
    // Both maps are keyed by layout row, not by master key. A later query row of the same master
    // and kind overwrites the earlier one.
    QHash<int, std::optional<TWorkHours>> weekday;
    QHash<int, std::optional<TWorkHours>> exception;
    // Kept prepared: read at start-up and at every change of the day (on the server one
    // round trip each time instead of three).
    db.ExecuteKept(QStringLiteral("SELECT Mstr, 0 AS Exc, Wrk, BgnMin, EndMin FROM tbMstrHrs "
                                  "WHERE WDay = :pWDay "
                                  "UNION ALL "
                                  "SELECT Mstr, 1 AS Exc, Wrk, BgnMin, EndMin FROM tbMstrExc "
                                  "WHERE ExcDt = :pDt;"),
                   p, [&](QSqlQuery& q) {
                       while (q.next()) {
                           const auto row = rowOf.constFind(q.value(0).toInt());
                           if (row == rowOf.cend())
                               continue;
                           TWorkHours h;
                           // BeginMin and EndMin are read only for a working day and otherwise
                           // keep their defaults.
                           h.Works = q.value(2).toInt() != 0;
                           if (h.Works) {
                               h.BeginMin = q.value(3).toInt();
                               h.EndMin = q.value(4).toInt();
                           }
                           (q.value(1).toInt() != 0 ? exception : weekday)[*row] = h;
                       }
                   });
    // A row with neither entry is not touched and keeps the hours the layout already gave it. For
    // a row with one kind only, QHash::value gives an empty optional for the other kind.
    for (int r = TDayLayout::FixedRows; r < layout.RowCount(); ++r) {
        if (weekday.contains(r) || exception.contains(r))
            layout.SetRowHours(
                r, ResolveHours(exception.value(r), weekday.value(r), layout.WorkDay()));
    }
}

} // namespace vistemar
