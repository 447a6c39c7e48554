/*
 * Builds screen-reader text for schedule cells. CellName joins the row's master with either the
 * registered work's span, client and text, or with the column time and a free or busy state taken
 * from the layout.
 */
#include "DayNames.h"

#include <QStringList>

namespace vistemar {

namespace {

QString hhmm(const QDateTime& moment)
{
    return moment.isValid() ? moment.toString(QStringLiteral("hh:mm")) : QString();
}

} // namespace

QString TDayNames::ColumnName(const TDayLayout& day, int col)
{
    if (col < 1 || col >= day.ColTime.size())
        return {};
    return hhmm(day.ColTime.at(col));
}

QString TDayNames::CellName(const TDayLayout& day, int col, int row, const QString& master) const
{
    QStringList parts;
    if (!master.trimmed().isEmpty())
        parts << master.trimmed();
    const int id = day.DTIDAt(col, row);
    const auto work = m_works.constFind(id);
    // A key with a registered work is named by the whole work, so every cell of its block reads
    // the same.
    if (id != 0 && work != m_works.cend()) {
        parts << hhmm(work->BeginDT) + QChar(0x2013) + hhmm(work->EndDT);
        for (const QString& part : {work->ClntNm.trimmed(), work->Txt.simplified()}) {
            if (!part.isEmpty())
                parts << part;
        }
        return parts.join(QStringLiteral(", "));
    }
    parts << ColumnName(day, col);
    if (id != 0)
        parts << QStringLiteral("занято"); // a work the names were not given (not read yet)
    else if (day.IsOffCell(col, row))
        parts << QStringLiteral("свободно, мастер не работает");
    else
        parts << QStringLiteral("свободно");
    return parts.join(QStringLiteral(", "));
}

} // namespace vistemar
