#pragma once

#include "core/DayLayout.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

namespace vistemar {

class TDM;

// One work on a master's sheet.
struct TSheetWork
{
    QDateTime BeginDT;
    QDateTime EndDT; // invalid when the work has no end
    QString ClntNm;
    QString ClntTel;
    QString Txt;
};

// What the printed pages of one day show, read once: the day's layout as the schedule
// builds it, the masters' names, the texts of the works' blocks and each master's works for
// the sheets. Plain values only, so a preview paints it again and again without the
// database.
struct TPrintDay
{
    QDate Date;
    QString SalonName;        // "FromNm" of the shared settings, trimmed; empty when not set
    QDateTime PrintedAt;      // the program's clock when the day was read
    TDayLayout Layout;        // one row per master printed
    QVector<QString> RowName; // by layout row: the master's name
    QVector<QVector<TSheetWork>> RowWorks; // by layout row: the master's works, by begin

    // The text of a work's block that starts in the cell (empty for any other cell).
    QString CellText(int col, int row) const { return m_cellText.value(cellKey(col, row)); }
    void SetCellText(int col, int row, const QString& text)
    {
        m_cellText[cellKey(col, row)] = text;
    }
    // The rows of masters with works, in display order: one sheet each.
    QVector<int> SheetRows() const;

private:
    static quint64 cellKey(int col, int row)
    {
        return (quint64(quint32(col)) << 32) | quint32(row);
    }
    QHash<quint64, QString> m_cellText;
};

// Reads `date` for printing: the masters of tbMstr in its order (opened when closed; only
// those named `masterName` when it is not empty) on a copy of `shape`, the schedule's
// layout, so the printed day has the schedule's hours; each master's working time on the
// date (ReadDayHours); their works through the schedule's own day read (ReadDayWorks) on a
// query of its own, so the schedule date stays as it is; the salon's name from CfgIni. Main
// thread; throws EDatabaseError.
TPrintDay ReadPrintDay(TDM& dm, const TDayLayout& shape, QDate date,
                       const QString& masterName = {});

} // namespace vistemar
