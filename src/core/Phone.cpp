/*
 * Reduces typed phone numbers and client names to the keys they are matched by, and words a count
 * of visits in Russian. Both phone functions start from the ASCII digits alone, so spaces,
 * brackets, dashes and a plus never reach a key.
 */
#include "Phone.h"

namespace vistemar {

namespace {

QString digitsOf(const QString& typed)
{
    QString digits;
    digits.reserve(typed.size());
    for (const QChar ch : typed) {
        // Only ASCII digits: other scripts' digits are not part of a phone number here.
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            digits += ch;
    }
    return digits;
}

} // namespace

QString PhoneKey(const QString& typed)
{
    QString digits = digitsOf(typed);
    // Other lengths pass unchanged, so a partial number stays its bare digits.
    if (digits.size() == 11 && digits.startsWith(QLatin1Char('8')))
        digits[0] = QLatin1Char('7');
    else if (digits.size() == 10 && digits.startsWith(QLatin1Char('9')))
        digits.prepend(QLatin1Char('7'));
    return digits;
}

QStringList PhoneKeyParts(const QString& typed, int minDigits)
{
    const QString digits = digitsOf(typed);
    if (digits.size() < minDigits)
        return {};
    const QString whole = PhoneKey(typed);
    QStringList parts{whole};
    // whole equals digits only when PhoneKey left them alone: "8900" gives ["8900", "7900"].
    if (digits.startsWith(QLatin1Char('8')) && whole == digits)
        parts << QLatin1Char('7') + digits.mid(1);
    return parts;
}

QString NameKey(const QString& name)
{
    QString key = name.simplified().toLower();
    key.replace(QChar(0x0451), QChar(0x0435)); // ё -> е
    return key;
}

QString VisitsText(int visits)
{
    const int last2 = visits % 100;
    const int last = visits % 10;
    const char* word = "визитов";
    // 11 to 14 take the plural whatever the last digit: 112 gives "112 визитов", 21 "21 визит".
    if (last2 < 11 || last2 > 14) {
        if (last == 1)
            word = "визит";
        else if (last >= 2 && last <= 4)
            word = "визита";
    }
    return QStringLiteral("%1 %2").arg(visits).arg(QString::fromUtf8(word));
}

} // namespace vistemar
