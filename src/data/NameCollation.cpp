#include "NameCollation.h"

#include "core/Exceptions.h"

#include <QCollator>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace vistemar {

namespace {

int compareNames(void* collator, int lengthA, const void* a, int lengthB, const void* b)
{
    // UTF-16 in the machine's byte order, aligned: the bytes are QChars as they stand.
    const QStringView left(static_cast<const QChar*>(a), lengthA / 2);
    const QStringView right(static_cast<const QChar*>(b), lengthB / 2);
    return static_cast<const QCollator*>(collator)->compare(left, right);
}

void destroyCollator(void* collator)
{
    delete static_cast<QCollator*>(collator);
}

} // namespace

void InstallNameCollation(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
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
