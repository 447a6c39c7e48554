/*
 * Collects everything a day's printout needs. This includes the salon name from the notification
 * settings, one row per selected master after the layout's fixed rows, the day's hours, each
 * cell's text, and each row's works with client and times. SheetRows then picks out the master
 * rows that have works.
 */
#include "PrintDay.h"

#include "core/Clock.h"
#include "core/NtfSettings.h"
#include "core/Value.h"
#include "data/ScheduleDay.h"
#include "data/frm_DM.h"

namespace vistemar {

QVector<int> TPrintDay::SheetRows() const
{
    QVector<int> rows;
    // Fixed rows are skipped. For example, with FixedRows 1 and works in rows 2 and 3 of four, the
    // result is {2, 3}.
    for (int r = Layout.FixedRows; r < RowWorks.size(); ++r) {
        if (!RowWorks.at(r).isEmpty())
            rows << r;
    }
    return rows;
}

TPrintDay ReadPrintDay(TDM& dm, const TDayLayout& shape, QDate date, const QString& masterName)
{
    TPrintDay day;
    day.Date = date;
    day.PrintedAt = Clock::Now();
    day.SalonName =
        dm.CfgIni->ReadString(kNtfSection, QStringLiteral("FromNm"), QString()).trimmed();

    TDataSet& masters = *dm.tbMstr;
    if (!masters.Active())
        masters.Open();
    const int fId = masters.FieldIndex(QStringLiteral("MstrID"));
    const int fName = masters.FieldIndex(QStringLiteral("MstrNm"));
    QVector<int> ids;
    // Empty names fill the fixed rows so that RowName is indexed like the layout's rows.
    day.RowName.fill(QString(), shape.FixedRows);
    for (int n = 0; n < masters.RecordCount(); ++n) {
        const QString name = masters.RowValue(n, fName).toString();
        // A non-empty masterName keeps only masters whose name matches it exactly. A null id
        // becomes 0.
        if (!masterName.isEmpty() && name != masterName)
            continue;
        ids << VarNvl(masters.RowValue(n, fId), 0).toInt();
        day.RowName << name;
    }
    day.Layout = shape;
    day.Layout.SetMasters(ids);
    day.Layout.SetDate(date);
    ReadDayHours(*dm.DB, day.Layout);
    // The rows are sized before the callbacks below index RowWorks by record.Row.
    day.RowWorks.resize(day.Layout.RowCount());

    const TDataSet& qrMstrDay = *dm.qrMstrDay;
    // The read goes through a dataset of its own, with qrMstrDay's connection, SQL and fields,
    // rather than through qrMstrDay itself.
    TDataSet query(qrMstrDay.Connection(), QStringLiteral("qrPrintDay"));
    query.SetSQL({qrMstrDay.SQL()});
    query.SetFields(qrMstrDay.Fields());
    query.SetReadOnly(true);
    ReadDayWorks(
        query, day.Layout, date,
        [&day](int col, int row, const QString& text) { day.SetCellText(col, row, text); },
        [&day](const TDayWorkRecord& record) {
            day.RowWorks[record.Row] << TSheetWork{record.Work.BeginDT, record.Work.EndDT,
                                                   record.ClntNm, record.ClntTel, record.Work.Txt};
        });
    return day;
}

} // namespace vistemar
