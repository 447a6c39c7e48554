/*
 * Turns a notification row's Sts value into a state code, a shown name and a picture index, and
 * adds helpers for cutting text and measuring time. Each state function goes through NtfStateCode,
 * so null and non-numeric values all become -1.
 */
#include "NtfState.h"

#include "Value.h"

#include <cstdlib>

namespace vistemar {

int NtfStateCode(const QVariant& sts)
{
    if (IsNull(sts))
        return -1;
    bool ok = false;
    // Text that is not a number fails toInt and also gives -1.
    const int code = sts.toInt(&ok);
    return ok ? code : -1;
}

QString NtfStateName(const QVariant& sts)
{
    const int code = NtfStateCode(sts);
    switch (code) {
    case nsWaiting:
        return QStringLiteral("Ожидает отправки");
    case nsProcessing:
        return QStringLiteral("Обрабатывается");
    case nsSent:
        return QStringLiteral("Отправлено");
    case nsExpired:
        return QStringLiteral("Просрочено");
    case nsCancelled:
        return QStringLiteral("Отменено");
    case nsInterrupted:
        return QStringLiteral("Отправка прервана");
    default:
        // Failures and unknown codes show their number: state 16 reads "Ошибка 16", an empty value
        // "Ошибка -1".
        return QStringLiteral("Ошибка ") + QString::number(code);
    }
}

int NtfStateImageIndex(const QVariant& sts)
{
    constexpr int firstStateImage = 5;
    constexpr int errorImage = 10;
    constexpr int interruptedImage = 13; // added after the exit (11) and print (12) pictures
    const int code = NtfStateCode(sts);
    if (code == nsInterrupted)
        return interruptedImage;
    // States 0..4 map in order from 5, so nsSent (2) gives 7; -1 and every failure state give 10.
    return (code >= nsWaiting && code <= nsCancelled) ? firstStateImage + code : errorImage;
}

QString CutChars(const QString& text, int maxChars)
{
    if (maxChars <= 0)
        return {};
    qsizetype chars = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Checked before the next character is counted: for "a", a surrogate pair, then "b" with
        // maxChars 2, the pair brings chars to 2 and index 3 returns left(3).
        if (chars == maxChars)
            return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++chars;
    }
    return text;
}

QString CutUtf8(const QString& text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    // Walks the text only as far as the limit, so a long message costs no more than a short one.
    qsizetype bytes = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text.at(i).unicode();
        int width = 0;
        qsizetype units = 1;
        if (c < 0x80)
            width = 1;
        else if (c < 0x800)
            width = 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < n &&
                 QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            width = 4;
            units = 2;
        } else
            width = 3; // other BMP characters; a lone surrogate is written as U+FFFD (3 bytes)
        // Nothing past the limit is added: "яa" with maxBytes 2 keeps "я" (2 bytes), since "a"
        // would make 3.
        if (bytes + width > maxBytes)
            return text.left(i);
        bytes += width;
        i += units;
    }
    return text;
}

qint64 WholeHoursBetween(const QDateTime& a, const QDateTime& b)
{
    // 90 minutes in either order gives 5400 / 3600 = 1.
    return std::llabs(a.secsTo(b)) / 3600;
}

} // namespace vistemar
