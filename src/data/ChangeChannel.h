#pragma once

#include <QString>

namespace vistemar {

// The server's channel of change notices between workstations; a notice's payload is the
// changed table. TConnection::NotifyChange sends one; a statement that changes rows may send
// its own with pg_notify on this channel (it goes out with that statement's commit).
const QString& ChangeChannel();

} // namespace vistemar
