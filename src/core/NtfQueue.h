#pragma once

#include "SmtpSettings.h"

#include <QDateTime>
#include <QString>

// The decisions of the notification queue that need neither a database nor a thread:
// the states of a row, the countdown's length and text, the deadline of a row and the
// state a send result becomes.
namespace vistemar {

// States (Sts) of a notification row. Failures are 10 plus the send result (11 to 18).
enum TNtfSts : int {
    nsWaiting = 0,
    nsProcessing = 1,
    nsSent = 2,
    nsExpired = 3,
    nsCancelled = 4,
    // Taken by a run that never wrote its outcome (the run died, or the server never
    // confirmed a message it had received whole): the message may have gone out, so it is
    // never sent again by itself, only by hand.
    nsInterrupted = 5,
    nsFailedBase = 10,
};

// Whether a row may be put back into the queue by hand: an interrupted or failed one.
inline bool NtfRequeueable(int sts)
{
    return sts == nsInterrupted || sts > nsFailedBase;
}

// Whether a row may be sent again by hand as a new row (the old one kept as the record):
// an expired or failed one. An interrupted one is put back instead (NtfRequeueable), since
// it may have gone out.
inline bool NtfSendableAgain(int sts)
{
    return sts == nsExpired || sts > nsFailedBase;
}

// The countdown between two queue runs, in seconds.
constexpr qint64 kNtfIntervalSeconds = 600;
// How late the booking message of a just stored work may still go out, in minutes.
constexpr int kBookingGraceMinutes = 3;

// The countdown's length: kNtfIntervalSeconds, or the whole seconds (at least 1) of the
// environment variable VISTEMAR_NTF_INTERVAL, which tests use to shorten it.
qint64 NtfIntervalSeconds();

// The countdown as the label shows it: whole minutes and seconds, two digits each ("09:59").
// Negative values show as "00:00".
QString NtfCountdownText(qint64 milliseconds);

enum class TNtfRunKind {
    Queue,     // the due rows of the queue, after the countdown
    SingleRow, // the booking message of a work just stored
};

// The moment after which a row is no longer worth sending.
// - SingleRow: `sdt` (when the row fell due) plus kBookingGraceMinutes.
// - Queue, with the work's begin after the zero of the date-time scale: the begin minus a
//   quarter of the whole minutes between `sdt` and the begin (so a reminder due 24 h ahead
//   goes up to 6 h before the begin).
// - Queue, with no work (or a begin not after zero): the zero itself, so the row expires.
// An invalid `sdt` counts as the zero of the scale.
QDateTime NtfDeadline(TNtfRunKind kind, const QDateTime& sdt, const QDateTime& workBegin);

// A row is expired when it is processed later than its deadline.
inline bool NtfExpired(const QDateTime& now, const QDateTime& deadline)
{
    return now > deadline;
}

// Whether a work's begin has passed at `now`. Such a work gets no booking message and no
// reminder (a message after the fact tells the client nothing), and booking one is asked
// about first. A null begin has not passed.
inline bool WorkBeginPassed(const QDateTime& begin, const QDateTime& now)
{
    return begin.isValid() && begin < now;
}

// The state that a result of SendNtfMail becomes: 2 for 0 (sent), else 10 plus the result.
inline int NtfStsOfSendResult(int result)
{
    return result == 0 ? int(nsSent) : int(nsFailedBase) + result;
}

// What a run does with a row after SendNtfMail.
enum class TNtfSendOutcome {
    Sent,        // state 2
    Refused,     // the message itself was refused for good: state 10 + result
    Unreachable, // the way to the server failed: the row waits again and the run ends
    Unsendable,  // the settings cannot send anything: the row waits again and the run ends
    Uncertain,   // the message went out whole but its acceptance never came back: state 5
};

// `temporary`: the failure was the connection's or a 4xx reply (TNtfMailReport::Temporary);
// `dataSent`: the whole message was handed over without an answer.
TNtfSendOutcome NtfSendOutcome(int result, bool temporary, bool dataSent);

// Why the SMTP settings cannot send anything.
enum class TSmtpProblem {
    None,
    NoSender,
    NoServer,
    NoPort,
    ForeignPassword, // sealed by another user of this computer
    AuthInClear,     // a password over a plain connection to another computer
    NoStartTls,      // STARTTLS chosen, the server does not offer it
};

// The problems that show without a connection.
TSmtpProblem SmtpSettingsProblem(const TSmtpSettings& smtp);
// The problem a result of SendNtfMail names (results 5, 7, 8, 9, 10); None for the others.
TSmtpProblem SmtpProblemOfResult(int result);
// What the user is told, in one or two Russian sentences that say what to do.
QString SmtpProblemText(TSmtpProblem problem);

} // namespace vistemar
