#pragma once

#include <QString>

// The program's modules: parts loaded at their first use (sending mail, the print preview),
// so that start-up does not load the libraries behind them.
namespace vistemar {

// The entry point `symbol` of the module `fileName`, looked for beside the running program
// (the build tree), then in the program's module folder ../lib/vistemar beside its bin folder.
// The module stays loaded. Null, with the reason in `error`, when it cannot be loaded.
// Thread-safe (the dynamic loader's own locking).
void* ProgramModuleEntry(const QString& fileName, const char* symbol, QString* error);

} // namespace vistemar
