#include "NameCollation.h"

#include "SQLiteHandle.h"
#include "core/Exceptions.h"

#include <QCollator>
#include <algorithm>
#include <sqlite3.h>

namespace vistemar {

namespace {

// A character of the names that the Russian rules leave as they are: printable ASCII and the
// Russian capital and small letters. Combining marks, which may join a letter into another
// one, and every other script are left to the collator.
bool plainChar(char16_t c)
{
    return (c >= 0x20 && c <= 0x7e) || (c >= u'А' && c <= u'я') || c == u'Ё' || c == u'ё';
}

// The place of a digit or of a Russian letter in the collator's first level, either case: the
// digits in their order before the alphabet's letters, whose code points from А to Я follow
// the alphabet. -1 for Ё and Й (a letter with a mark, which the rules may weigh as its base
// letter and the mark) and for anything else.
int letterPlace(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'А' && c <= u'Я')
        c = char16_t(c + (u'а' - u'А'));
    if (c < u'а' || c > u'я' || c == u'й')
        return -1;
    return 10 + (c - u'а');
}

// Two names whose first different characters are two distinct letters of the alphabet or digits,
// after the same characters or the same letters in another case, are in the order of those:
// the collator's first level (letters and digits) decides before marks and case. Anything else (a
// name that is the start of the other, Ё, Й, another script, marks) is the collator's; 2 then.
int plainOrder(QStringView left, QStringView right)
{
    for (const QChar c : left) {
        if (!plainChar(c.unicode()))
            return 2;
    }
    for (const QChar c : right) {
        if (!plainChar(c.unicode()))
            return 2;
    }
    const qsizetype n = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t l = left[i].unicode();
        const char16_t r = right[i].unicode();
        if (l == r)
            continue;
        const int lp = letterPlace(l);
        const int rp = letterPlace(r);
        if (lp < 0 || rp < 0)
            return 2;
        if (lp != rp)
            return lp < rp ? -1 : 1;
    }
    return 2;
}

int compareNames(void* collator, int lengthA, const void* a, int lengthB, const void* b)
{
    // UTF-16 in the machine's byte order, aligned: the bytes are QChars as they stand.
    const QStringView left(static_cast<const QChar*>(a), lengthA / 2);
    const QStringView right(static_cast<const QChar*>(b), lengthB / 2);
    // Most names are told apart by a letter or a digit: the collator (ICU, about 2 MiB of its code
    // and rules in memory once asked) is asked only for the others.
    const int order = plainOrder(left, right);
    if (order != 2)
        return order;
    return static_cast<const QCollator*>(collator)->compare(left, right);
}

void destroyCollator(void* collator)
{
    delete static_cast<QCollator*>(collator);
}

} // namespace

void InstallNameCollation(const QSqlDatabase& db)
{
    sqlite3* sqlite = SQLiteHandle(db);
    if (!sqlite)
        return;
    auto* collator = new QCollator(QLocale(QLocale::Russian, QLocale::Russia));
    // Ties between spellings of one name are decided by letter case, as the server does.
    collator->setCaseSensitivity(Qt::CaseSensitive);
    const QByteArray name = kNameCollation.toUtf8();
    const int rc = sqlite3_create_collation_v2(sqlite, name.constData(), SQLITE_UTF16_ALIGNED,
                                               collator, compareNames, destroyCollator);
    if (rc != SQLITE_OK) {
        delete collator; // SQLite frees it only once registered
        throw EDatabaseError(QStringLiteral("Не удалось включить русский порядок имён: %1")
                                 .arg(QString::fromUtf8(sqlite3_errstr(rc))));
    }
}

} // namespace vistemar
