#pragma once

#include <QStringView>

// Checks on the texts that go into SMTP commands and generated header parts.
namespace vistemar {

// An address that can be written between angle brackets in MAIL FROM / RCPT TO and in a
// header without changing the command or the header: no control character, no blank
// (of any kind) and no angle bracket. Anything else is left to the server to judge.
bool IsSendableAddress(QStringView address);

// A host name of ASCII letters, digits, hyphens and inner dots.
bool IsPlainHostName(QStringView name);

} // namespace vistemar
