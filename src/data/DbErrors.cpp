/*
 * Turns a QSqlError into the message a user sees. rawText picks the most specific text the error
 * carries, and DbErrorText sorts the error by its native code or by words in that text.
 * columnTitle swaps a column named in a failed CHECK for its title in the windows. Only busy,
 * full, too-long and CHECK failures get a rewritten message; every other error returns the raw
 * text.
 */
#include "DbErrors.h"

#include <QRegularExpression>

namespace vistemar {

namespace {

// The columns a user fills in, by the names they have in the windows.
QString columnTitle(const QString& column)
{
    static const struct
    {
        const char* column;
        const char* title;
    } titles[] = {
        {"MstrNm", "Мастер"},
        {"ClntNm", "Клиент"},
        {"ClntTel", "Телефон"},
        {"Sbj", "Тема сообщения"},
        {"Recv", "Получатель"},
        {"NtfSbjTmpl", "Тема сообщения"},
        {"NtfToEmlTmpl", "Адрес получателя"},
        {"BeginDT", "Начало"},
        {"EndDT", "Окончание"},
    };
    // Names match case-insensitively; an unknown column comes back unchanged, so the message still
    // names something.
    for (const auto& t : titles)
        if (column.compare(QLatin1String(t.column), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(t.title);
    return column;
}

// The database's words come first, then the driver's, then the combined text; the first that is
// non-empty after trimming wins.
QString rawText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    return text;
}

} // namespace

QString DbErrorText(const QSqlError& error)
{
    const QString raw = rawText(error);
    const QString code = error.nativeErrorCode();
    // SQLite gives its (extended) result code, a number under 10000; PostgreSQL its SQLSTATE,
    // always five characters and often digits alone (42501, insufficient_privilege, is not
    // SQLite's BUSY for its low byte).
    bool numeric = false;
    // SQLite extended codes keep the primary code in the low byte: 517 gives 517 & 0xff = 5, a
    // busy case. A SQLSTATE like "42501" also parses, to a number whose low byte is 5, which is
    // why the next line drops any code of five or more characters.
    const int sqlite = code.toInt(&numeric) & 0xff;
    numeric = numeric && code.size() < 5;
    // The word checks serve drivers that give no usable code, and they ignore case.
    const auto says = [&raw](const char* words) {
        return raw.contains(QLatin1String(words), Qt::CaseInsensitive);
    };

    // SQLITE_BUSY, SQLITE_LOCKED; lock_not_available
    if ((numeric && (sqlite == 5 || sqlite == 6)) || code == QLatin1String("55P03") ||
        says("database is locked"))
        return QStringLiteral("База данных занята: другое рабочее место держит её дольше %1 "
                              "секунд. Повторите действие чуть позже; если это повторяется, "
                              "проверьте, не зависла ли программа на другом рабочем месте.")
            .arg(kDbBusyTimeoutMs / 1000);
    // SQLITE_FULL; disk_full
    if ((numeric && sqlite == 13) || code == QLatin1String("53100") ||
        says("database or disk is full"))
        return QStringLiteral("Нет места на диске для базы данных: изменение не сохранено. "
                              "Освободите место на диске (или попросите об этом "
                              "администратора) и повторите действие.");
    // string_data_right_truncation: the server names no column
    if (code == QLatin1String("22001"))
        return QStringLiteral("Слишком длинный текст: в поле можно не больше 255 знаков. "
                              "Сократите его.");
    // SQLITE_CONSTRAINT with the text of the CHECK that failed
    if (says("CHECK constraint failed")) {
        // A length(...) in the failed check means the text was too long. Otherwise the first word
        // after "failed:" names the column, and without either the field is shown as "?".
        static const QRegularExpression length(QStringLiteral("length\\((\\w+)\\)"));
        static const QRegularExpression column(QStringLiteral("failed:\\s*(\\w+)"));
        if (const QRegularExpressionMatch m = length.match(raw); m.hasMatch())
            return QStringLiteral("Слишком длинный текст в поле «%1»: можно не больше 255 "
                                  "знаков. Сократите его.")
                .arg(columnTitle(m.captured(1)));
        const QRegularExpressionMatch m = column.match(raw);
        return QStringLiteral("База данных не приняла значение поля «%1»: оно не в том виде, "
                              "который она хранит.")
            .arg(m.hasMatch() ? columnTitle(m.captured(1)) : QStringLiteral("?"));
    }
    return raw;
}

} // namespace vistemar
