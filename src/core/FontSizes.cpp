/*
 * Scales pixel sizes chosen for the design font to the actual font, and derives the schedule
 * grid's rows and columns from font measures and the available room.
 */
#include "FontSizes.h"

#include <algorithm>

namespace vistemar {

int FontScaled(int designPixels, int lineHeight)
{
    if (lineHeight <= DesignLineHeight)
        return designPixels;
    // Rounds to nearest: 100 design pixels at line height 17 give (1700 + 7) / 14 = 121.
    return (designPixels * lineHeight + DesignLineHeight / 2) / DesignLineHeight;
}

TDayGridSizes DayGridSizes(const TDayGridMeasures& m)
{
    TDayGridSizes s;
    s.HeaderRow = m.LineHeight;
    s.MasterRow = 3 * m.LineHeight;

    const int labelCols = std::max(1, m.LabelCols);
    // Rounded up: a 40-pixel label over two columns needs (46 + 1) / 2 = 23 per column.
    const int timeMin = (m.LabelWidth + 2 * CellTextMargin + labelCols - 1) / labelCols;
    const int timePreferred = std::max(timeMin, (m.LabelWidth + 30) * std::max(1, m.SlotMin) / 60);

    int name = m.NameWidth + 2 * CellTextMargin;
    if (m.Room > 0)
        name = std::min({name, m.Room / 4, m.Room - m.TimeCols * timeMin});
    s.NameCol = std::max(2 * m.DateWidth, name);

    s.TimeCol = timePreferred;
    if (m.Room > 0 && m.TimeCols > 0)
        s.TimeCol = std::clamp((m.Room - s.NameCol) / m.TimeCols, timeMin, timePreferred);
    return s;
}

} // namespace vistemar
