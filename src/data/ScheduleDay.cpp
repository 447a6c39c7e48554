#include "ScheduleDay.h"

#include "DataSet.h"
#include "core/DateTime.h"
#include "core/Value.h"

namespace vistemar {

QDate ScheduleDate(const TDataSet& qrMstrDay)
{
    const QVariant value = qrMstrDay.Param(QStringLiteral("pDt"));
    return IsNull(value) ? ZeroDateTime().date() : value.toDateTime().date();
}

void ReadDayWorks(TDataSet& qrMstrDay, TDayLayout& layout, QDate date, const TSetCellText& setText)
{
    qrMstrDay.Close();
    qrMstrDay.SetParam(QStringLiteral("pDt"), MakeDateTime(date));
    const int fDTID = qrMstrDay.FieldIndex(QStringLiteral("DTID"));
    const int fBegin = qrMstrDay.FieldIndex(QStringLiteral("BeginDT"));
    const int fEnd = qrMstrDay.FieldIndex(QStringLiteral("EndDT"));
    const int fTxt = qrMstrDay.FieldIndex(QStringLiteral("Txt"));
    for (int r = TDayLayout::FixedRows; r < layout.RowCount(); ++r) {
        qrMstrDay.SetParam(QStringLiteral("pMstr"), layout.RowMstrID.at(r));
        qrMstrDay.Open();
        const TDayLayout::TSetText rowText = [&setText, r](int col, const QString& text) {
            if (setText)
                setText(col, r, text);
        };
        for (int i = 0; i < qrMstrDay.RecordCount(); ++i) {
            TDayWork work;
            work.DTID = VarNvl(qrMstrDay.RowValue(i, fDTID), 0).toInt();
            const QVariant begin = qrMstrDay.RowValue(i, fBegin);
            const QVariant end = qrMstrDay.RowValue(i, fEnd);
            if (!IsNull(begin))
                work.BeginDT = begin.toDateTime();
            if (!IsNull(end))
                work.EndDT = end.toDateTime();
            work.Txt = qrMstrDay.RowValue(i, fTxt).toString();
            layout.MarkWork(r, work, rowText);
        }
        qrMstrDay.Close();
    }
}

} // namespace vistemar
