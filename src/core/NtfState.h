#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

// The notification row's state codes and the rules that turn them into what the queue view
// shows, plus the fixed timing of generation. No display and no database needed.
namespace vistemar {

// State codes of tbNtf.Sts. A failed send stores NtfFailedBase plus the send step's result
// code (11..18).
enum TNtfState : int {
    NtfWaiting = 0,
    NtfProcessing = 1,
    NtfSent = 2,
    NtfExpired = 3,
    NtfCancelled = 4,
    NtfFailedBase = 10,
};

// A reminder falls due this many hours before the work begins.
inline constexpr int RmdLeadHours = 24;

// The state code of a Sts value; an empty value counts as -1.
int NtfStateCode(const QVariant& sts);

// The name under which a state is shown ("Ожидает отправки", ..., "Ошибка 16").
QString NtfStateName(const QVariant& sts);

// The index of the state's picture in the shared image list: 5..9 for the states 0..4,
// 10 for any other value and for an empty one.
int NtfStateImageIndex(const QVariant& sts);

// The longest beginning of the text whose UTF-8 form has at most maxBytes bytes; never ends
// inside a character (a letter outside ASCII or a surrogate pair is kept or dropped whole).
QString CutUtf8(const QString& text, int maxBytes);

// The whole number of hours between two moments, without sign (truncated toward zero).
qint64 WholeHoursBetween(const QDateTime& a, const QDateTime& b);

} // namespace vistemar
