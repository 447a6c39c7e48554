#pragma once

namespace vistemar {

// Makes every TStringGrid an accessible table for screen readers (QAccessible's factory,
// installed once per process; the grid's constructor calls it). Rows and columns are the
// grid's scrolled ones; the fixed column gives the row headers, the fixed rows the column
// headers; a block of merged cells (TMCStringGrid) is one cell spanning its columns and
// rows. Names come from TStringGrid::AccessibleName. The cells' interfaces live until the
// grid's contents change (a model reset) or the grid goes.
void InstallGridAccessible();

} // namespace vistemar
