/*
 * Two character checks on text bound for SMTP commands and headers: one refuses anything that
 * could leave angle brackets, the other accepts only a dotted ASCII host name.
 */
#include "MailAddress.h"

#include <algorithm>

namespace vistemar {

bool IsSendableAddress(QStringView address)
{
    return std::none_of(address.cbegin(), address.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.isSpace() || c == u'<' || c == u'>';
    });
}

bool IsPlainHostName(QStringView name)
{
    // Empty names, edge dots, a leading hyphen and empty labels such as "a..b" fail before any
    // character is looked at.
    if (name.isEmpty() || name.startsWith(u'.') || name.endsWith(u'.') || name.startsWith(u'-') ||
        name.contains(u".."))
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'-' || c == u'.';
    });
}

} // namespace vistemar
