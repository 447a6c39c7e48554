/*
 * Decides the timing and outcome of notification mail: the resend interval, which the
 * VISTEMAR_NTF_INTERVAL environment variable can override, a mm:ss countdown, a run's deadline,
 * how a send result maps to an outcome, and which SMTP setting or server answer blocks sending,
 * with the user-facing message for each.
 */
#include "NtfQueue.h"

#include "DateTime.h"

#include <cstdlib>

namespace vistemar {

qint64 NtfIntervalSeconds()
{
    bool ok = false;
    const qint64 seconds = qEnvironmentVariable("VISTEMAR_NTF_INTERVAL").toLongLong(&ok);
    // Non-numeric, zero or negative values fall back to kNtfIntervalSeconds.
    return ok && seconds > 0 ? seconds : kNtfIntervalSeconds;
}

QString NtfCountdownText(qint64 milliseconds)
{
    // Negative times show 00:00; minutes are not capped, so 3725000 ms gives 3725 s, "62:05".
    const qint64 seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QDateTime NtfDeadline(TNtfRunKind kind, const QDateTime& sdt, const QDateTime& workBegin)
{
    const QDateTime due = sdt.isValid() ? NormalizeDateTime(sdt) : ZeroDateTime();
    if (kind == TNtfRunKind::SingleRow)
        return due.addSecs(qint64(kBookingGraceMinutes) * 60);
    if (!IsAfterZero(workBegin))
        return ZeroDateTime();
    const QDateTime begin = NormalizeDateTime(workBegin);
    const qint64 minutes = std::llabs(due.secsTo(begin)) / 60;
    // The deadline precedes the work begin by a quarter of the whole minutes between due and
    // begin: due 10:00, begin 14:00 gives 240 / 4 = 60, so 13:00.
    return begin.addSecs(-(minutes / 4) * 60);
}

TNtfSendOutcome NtfSendOutcome(int result, bool temporary, bool dataSent)
{
    // Result codes of SendNtfMail.
    enum { sent = 0, openFailed = 1, senderRefused = 2, dataRefused = 4, noRecipient = 6 };
    if (result == sent)
        return TNtfSendOutcome::Sent;
    // Checked before the codes: once data was sent, any failing code counts as Uncertain.
    if (dataSent)
        return TNtfSendOutcome::Uncertain;
    if (result == openFailed)
        return TNtfSendOutcome::Unreachable;
    // Codes 2 to 4, 3 included, are Unreachable when temporary and Refused otherwise.
    if (result >= senderRefused && result <= dataRefused)
        return temporary ? TNtfSendOutcome::Unreachable : TNtfSendOutcome::Refused;
    // Codes that SmtpProblemOfResult maps to a settings problem make the mail Unsendable.
    if (SmtpProblemOfResult(result) != TSmtpProblem::None)
        return TNtfSendOutcome::Unsendable;
    return TNtfSendOutcome::Refused; // no recipient, and anything unknown
}

TSmtpProblem SmtpSettingsProblem(const TSmtpSettings& smtp)
{
    // Checked in this order, so only the first missing setting is reported.
    if (smtp.FromEml.isEmpty())
        return TSmtpProblem::NoSender;
    if (smtp.SMTPSrv.isEmpty())
        return TSmtpProblem::NoServer;
    if (smtp.SMTPPrt.isEmpty())
        return TSmtpProblem::NoPort;
    if (smtp.SMTPPwdForeign)
        return TSmtpProblem::ForeignPassword;
    return TSmtpProblem::None;
}

TSmtpProblem SmtpProblemOfResult(int result)
{
    switch (result) {
    case 5:
        return TSmtpProblem::NoSender;
    case 7:
        return TSmtpProblem::NoServer;
    case 8:
        return TSmtpProblem::NoPort;
    case 9:
        return TSmtpProblem::AuthInClear;
    case 10:
        return TSmtpProblem::NoStartTls;
    default:
        return TSmtpProblem::None;
    }
}

QString SmtpProblemText(TSmtpProblem problem)
{
    switch (problem) {
    case TSmtpProblem::None:
        // None has no message; the function then returns an empty string.
        break;
    case TSmtpProblem::NoSender:
        return QStringLiteral("Не указан адрес отправителя: заполните «Адрес отпр.:» в окне "
                              "«Настройки». Письма ждут.");
    case TSmtpProblem::NoServer:
        return QStringLiteral("Не указан почтовый сервер: заполните «Сервер:» в окне "
                              "«Настройки». Письма ждут.");
    case TSmtpProblem::NoPort:
        return QStringLiteral("Не указан порт почтового сервера: заполните «Порт:» в окне "
                              "«Настройки». Письма ждут.");
    case TSmtpProblem::ForeignPassword:
        return QStringLiteral("Пароль почты сохранил другой пользователь этого компьютера. "
                              "Введите пароль в окне «Настройки». Письма ждут.");
    case TSmtpProblem::AuthInClear:
        return QStringLiteral("Пароль почты не отправляется без шифрования: выберите "
                              "«Шифрование:» «SSL/TLS» или «STARTTLS» в окне «Настройки». "
                              "Письма ждут.");
    case TSmtpProblem::NoStartTls:
        return QStringLiteral("Почтовый сервер не поддерживает STARTTLS: выберите другое "
                              "шифрование или порт в окне «Настройки». Письма ждут.");
    }
    return {};
}

} // namespace vistemar
