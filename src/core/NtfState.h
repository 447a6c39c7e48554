#pragma once

#include "NtfQueue.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// The rules that turn a notification row's state (TNtfSts) into what the queue view shows,
// and the fixed timing of generation. No display and no database needed.
namespace vistemar {

// A reminder falls due this many hours before the work begins.
inline constexpr int RmdLeadHours = 24;

// The state code of a Sts value; an empty value counts as -1.
int NtfStateCode(const QVariant& sts);

// The name under which a state is shown ("Ожидает отправки", ..., "Ошибка 16").
QString NtfStateName(const QVariant& sts);

// The index of the state's picture in the shared image list: 5..9 for the states 0..4,
// 12 for 5 ("Отправка прервана"), 10 for any other value and for an empty one.
int NtfStateImageIndex(const QVariant& sts);

// The longest beginning of the text of at most maxChars characters (code points, as a
// database counts them in a text column); a surrogate pair is kept or dropped whole.
QString CutChars(const QString& text, int maxChars);

// The longest beginning of the text whose UTF-8 form has at most maxBytes bytes; never ends
// inside a character (a letter outside ASCII or a surrogate pair is kept or dropped whole).
QString CutUtf8(const QString& text, int maxBytes);

// The whole number of hours between two moments, without sign (truncated toward zero).
qint64 WholeHoursBetween(const QDateTime& a, const QDateTime& b);

} // namespace vistemar
