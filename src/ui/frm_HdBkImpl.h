// Shared by the files of the handbook (frm_HdBk*.cpp) and not part of its interface.
#pragma once

#include "frm_HdBk.h"

#include <QString>
#include <exception>

class QAbstractItemDelegate;

namespace vistemar::hdbk {

// The icon column's delegate (frm_HdBkGrid.cpp), owned by the grid.
QAbstractItemDelegate* NewIconColumnDelegate(THdBkGrid* grid, bool drawIcons);
// The text to show for an exception (frm_HdBk.cpp).
QString errorText(const std::exception& e);

} // namespace vistemar::hdbk
