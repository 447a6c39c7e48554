#include "NameCollation.h"

#include "SQLiteHandle.h"
#include "core/Exceptions.h"

#include <QCollator>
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
