#pragma once

#include <QDate>
#include <QVariant>

namespace vistemar {

class TConnection;
class TDataSet;

// Rules of the masters' table that hold whoever edits it.
//
// A master's name must not be empty: a nameless row on the schedule cannot be told apart.
// A master who still has works beginning today or later cannot be deleted: the schedule
// would no longer show those works while their reminders still go out. A master with only
// past works can be deleted; the works stay as history, his working hours go with him.
namespace MstrRules {

// Throws EDatabaseError when the name is empty or blank.
void CheckName(const QVariant& name);
// Throws EDatabaseError when the master has works that begin on `today` or later.
void CheckDeletable(TConnection& connection, const QVariant& mstrId, const QString& mstrName,
                    QDate today);
// Puts both checks on the masters' dataset (BeforePost, BeforeDelete, which also deletes
// the master's working hours in the delete's transaction); "today" is the program's clock
// at the moment of the delete.
void Install(TDataSet& tbMstr);

} // namespace MstrRules
} // namespace vistemar
