#pragma once

#include <QStringList>
#include <initializer_list>

namespace vistemar::test {

// A list of texts written as UTF-8 literals (the tests' _data tables; QStringList's own
// initializer list takes no char literals here).
inline QStringList Strings(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* t : texts)
        list << QString::fromUtf8(t);
    return list;
}

} // namespace vistemar::test
