#pragma once

#include <QSqlError>
#include <QString>

namespace vistemar {

// The text of a database error for the user. The cases a user can do something about are
// said in plain Russian with what to do (another workstation holding the file longer than
// the wait, a full disk, a text too long for its column); any other error keeps the
// database's own words.
QString DbErrorText(const QSqlError& error);

// How long a statement waits for another workstation's lock before it fails, in ms.
inline constexpr int kDbBusyTimeoutMs = 10000;

} // namespace vistemar
