// Shared by the files of the handbook (frm_HdBk*.cpp) and not part of its interface.
#pragma once

#include "frm_HdBk.h"

#include <QString>

class QAbstractItemDelegate;

namespace vistemar::hdbk {

// The icon column's delegate (frm_HdBkGrid.cpp), owned by the grid.
QAbstractItemDelegate* NewIconColumnDelegate(THdBkGrid* grid, bool drawIcons);

} // namespace vistemar::hdbk
