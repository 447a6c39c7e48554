#pragma once

#include <QString>
#include <QStringList>

namespace vistemar {

// Phone numbers as clients are found by them: by their digits alone, whatever the clerk
// typed around them. A Russian number's trunk prefix 8 counts as the country code 7, so
// "8 900 111-22-33", "+7 (900) 111 22 33" and "9001112233" are one number, "79001112233".

// The stored key of a typed number: its digits, an eleven-digit number beginning with 8 and
// a ten-digit one beginning with 9 (a mobile number without its code) brought to +7.
QString PhoneKey(const QString& typed);

// What a search for typed (part of a) number looks for inside stored keys: its digits, and
// when they begin with 8, the same with 7 in its place (the clerk may be typing the trunk
// prefix of a number stored with the country code). Empty when fewer than minDigits digits
// were typed.
QStringList PhoneKeyParts(const QString& typed, int minDigits = 3);

// The key of a client's name as names are matched: trimmed, inner runs of spaces as one, in
// lower case, Ё as Е.
QString NameKey(const QString& name);

// Russian count of visits: "1 визит", "3 визита", "5 визитов", "21 визит".
QString VisitsText(int visits);

} // namespace vistemar
