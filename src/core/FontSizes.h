#pragma once

namespace vistemar {

// The line height, in pixels, of the font the windows' pixel sizes were chosen for (the
// desktop's default 9-point sans at 96 dpi).
inline constexpr int DesignLineHeight = 14;

// A size chosen in pixels for the design font, for a font of `lineHeight`: grown in
// proportion with a taller font (rounded to the nearest pixel), never shrunk below itself.
int FontScaled(int designPixels, int lineHeight);

// The main window's designed client width (pixels): it is never made narrower.
inline constexpr int MainWindowDesignWidth = 1175;

// Room a cell keeps between its text and each of its left and right borders (pixels).
inline constexpr int CellTextMargin = 3;

// What the schedule's grid is sized from (pixels): the measures of the grid's font and the
// shape of the day.
struct TDayGridMeasures
{
    int LineHeight = 0; // the grid font's line height
    int LabelWidth = 0; // advance of the widest time label
    int DateWidth = 0;  // advance of the date in its bold, underlined face
    int NameWidth = 0;  // advance of the widest master's name on one line
    int SlotMin = 60;   // the day's slot, minutes
    int TimeCols = 0;   // the time columns (all but the names' column)
    int LabelCols = 1;  // columns of the narrowest block a time label stands in
    int Room = 0;       // width all the columns may take together; 0 when unlimited
};

// The grid's sizes in pixels.
struct TDayGridSizes
{
    int HeaderRow = 0; // each of the two header rows: a line
    int MasterRow = 0; // a master's row: three lines of a work's text
    int NameCol = 0;   // the date and the masters' names
    int TimeCol = 0;   // each time column
};

// Sizes the grid for its font and the day. The names' column holds twice the date, and
// each name on one line when the room allows (a quarter of it at most; longer names wrap
// at their spaces). A time column gets the designed width (an hour as wide as two labels
// and 60 pixels, whatever the slot), narrowed as far as needed for the names' column and
// all the time columns to fit the room, but never so far that a label does not fit its
// block with its margins: past that point the day scrolls.
TDayGridSizes DayGridSizes(const TDayGridMeasures& m);

} // namespace vistemar
