#pragma once

#include <QDate>
#include <QDateTime>

// The one source of "now" and "today" for the whole program.
//
// By default it reads the workstation's wall clock. When the environment variable
// VISTEMAR_NOW holds a moment ("yyyy-MM-dd HH:mm:ss"), the clock stands still at that
// moment; tests may also set it in-process with SetFixedNow. Thread-safe.
namespace vistemar::Clock {

QDateTime Now();
QDate Today();

// Makes Now() return the given moment until ClearFixedNow(); an invalid value clears it.
void SetFixedNow(const QDateTime& moment);
void ClearFixedNow();

} // namespace vistemar::Clock
