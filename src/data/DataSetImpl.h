// Shared by the files of TDataSet (DataSet.cpp, DataSetSql.cpp, DataSetSort.cpp) and not
// part of its interface; defined in DataSet.cpp.
#pragma once

#include "DataSet.h"

#include <QVariant>

namespace vistemar::dataset {

// Posts a pending edit, or drops an untouched one.
void checkBrowseMode(TDataSet& ds);
// Null equals only Null.
bool sameValue(const QVariant& a, const QVariant& b);

} // namespace vistemar::dataset
