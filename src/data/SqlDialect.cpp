#include "SqlDialect.h"

#include "NameCollation.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Value.h"

namespace vistemar {

namespace {

bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QString translate(const QString& s, TSqlDialect dialect, QStringList& params);

// Splits the argument list of a call whose opening parenthesis is at `open`; returns the
// position of the closing parenthesis, or -1. Quotes and nested parentheses are respected.
qsizetype splitCall(const QString& s, qsizetype open, QStringList& args)
{
    int depth = 0;
    QChar quote;
    qsizetype start = open + 1;
    for (qsizetype i = open; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            quote = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0) {
                args << s.mid(start, i - start).trimmed();
                return i;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            args << s.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    return -1;
}

QString unquoteInterval(const QString& arg)
{
    QString a = arg.trimmed();
    if (a.size() >= 2 && (a.front() == QLatin1Char('"') || a.front() == QLatin1Char('\'')) &&
        a.back() == a.front())
        a = a.mid(1, a.size() - 2);
    return a.toLower();
}

// DateAdd(interval, number, date) in the target dialect. `number` and `date` are already
// translated.
QString dateAdd(const QString& interval, const QString& number, const QString& date,
                TSqlDialect dialect)
{
    struct Unit
    {
        const char* jet;
        const char* sqlite;
        const char* pg;
    };
    static const Unit units[] = {
        {"d", " days", "1 day"},     {"y", " days", "1 day"},       {"w", " days", "1 day"},
        {"h", " hours", "1 hour"},   {"n", " minutes", "1 minute"}, {"s", " seconds", "1 second"},
        {"m", " months", "1 month"}, {"yyyy", " years", "1 year"},
    };
    for (const Unit& u : units) {
        if (interval == QLatin1String(u.jet)) {
            if (dialect == TSqlDialect::SQLite) {
                return QStringLiteral("datetime(%1, (%2) || '%3')")
                    .arg(date, number, QLatin1String(u.sqlite));
            }
            return QStringLiteral("(CAST(%1 AS timestamp) + (%2) * INTERVAL '%3')")
                .arg(date, number, QLatin1String(u.pg));
        }
    }
    throw EDatabaseError(QStringLiteral("DateAdd: неизвестный интервал \"%1\"").arg(interval));
}

QString translate(const QString& s, TSqlDialect dialect, QStringList& params)
{
    QString out;
    out.reserve(s.size() + 16);
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\'')) { // string literal, copied as is ('' stays doubled)
            qsizetype j = i + 1;
            while (j < s.size()) {
                if (s.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < s.size() && s.at(j + 1) == QLatin1Char('\'')) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += s.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == QLatin1Char('"')) { // a double-quoted literal is a text literal
            const qsizetype j = s.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = j < 0 ? s.size() : j;
            QString inner = s.mid(i + 1, end - i - 1);
            inner.replace(QLatin1Char('\''), QLatin1String("''"));
            out += QLatin1Char('\'') + inner + QLatin1Char('\'');
            i = end + 1;
        } else if (c == QLatin1Char('[')) { // bracketed name
            const qsizetype j = s.indexOf(QLatin1Char(']'), i + 1);
            const qsizetype end = j < 0 ? s.size() : j;
            QString inner = s.mid(i + 1, end - i - 1);
            inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
            out += QLatin1Char('"') + inner + QLatin1Char('"');
            i = end + 1;
        } else if (c == QLatin1Char(':') && i + 1 < s.size() && isIdentStart(s.at(i + 1)) &&
                   (i == 0 || s.at(i - 1) != QLatin1Char(':'))) {
            qsizetype j = i + 1;
            while (j < s.size() && isIdentChar(s.at(j)))
                ++j;
            params << s.mid(i + 1, j - i - 1);
            out += QLatin1Char('?');
            i = j;
        } else if (isIdentStart(c) && (i == 0 || !isIdentChar(s.at(i - 1)))) {
            qsizetype j = i;
            while (j < s.size() && isIdentChar(s.at(j)))
                ++j;
            const QString word = s.mid(i, j - i);
            if (word.compare(QLatin1String("DateAdd"), Qt::CaseInsensitive) == 0 && j < s.size() &&
                s.at(j) == QLatin1Char('(')) {
                QStringList args;
                const qsizetype close = splitCall(s, j, args);
                if (close < 0 || args.size() != 3)
                    throw EDatabaseError(QStringLiteral("DateAdd: неверный вызов в \"%1\"").arg(s));
                // The translated call names the date before the number, and placeholders are
                // bound in the order they appear in the output.
                const QString date = translate(args.at(2), dialect, params);
                const QString number = translate(args.at(1), dialect, params);
                out += dateAdd(unquoteInterval(args.at(0)), number, date, dialect);
                i = close + 1;
            } else {
                out += word;
                i = j;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// "DELETE * FROM" (Jet) as "DELETE FROM"; any other statement unchanged.
QString withoutDeleteStar(const QString& s)
{
    qsizetype i = 0;
    const auto spaces = [&s, &i] {
        const qsizetype from = i;
        while (i < s.size() && s.at(i).isSpace())
            ++i;
        return i - from;
    };
    const auto word = [&s, &i](QLatin1StringView w) {
        if (QStringView(s).mid(i, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        i += w.size();
        return true;
    };
    spaces();
    if (!word(QLatin1StringView("DELETE")) || spaces() == 0 || i >= s.size() ||
        s.at(i) != QLatin1Char('*'))
        return s;
    ++i;
    if (spaces() == 0 || !word(QLatin1StringView("FROM")) || (i < s.size() && isIdentChar(s.at(i))))
        return s;
    return QStringLiteral("DELETE FROM") + s.mid(i);
}

bool isAsciiIdentStart(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
}

bool isAsciiIdentChar(QChar c)
{
    return isAsciiIdentStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Length of the ASCII identifier beginning at `i` (a letter or '_', then letters, digits
// and '_'), 0 when none does.
qsizetype asciiIdentAt(QStringView s, qsizetype i)
{
    if (i >= s.size() || !isAsciiIdentStart(s.at(i)))
        return 0;
    qsizetype j = i + 1;
    while (j < s.size() && isAsciiIdentChar(s.at(j)))
        ++j;
    return j - i;
}

// Whether the word `w` (any case) stands at `i` with no identifier character on either side.
bool wordAt(QStringView s, qsizetype i, QLatin1StringView w)
{
    if (s.mid(i, w.size()).compare(w, Qt::CaseInsensitive) != 0)
        return false;
    const qsizetype after = i + w.size();
    return (i == 0 || !isIdentChar(s.at(i - 1))) &&
           (after >= s.size() || !isIdentChar(s.at(after)));
}

// The length of the name column at the start of a trimmed ORDER BY term: a column whose
// name ends in "Nm" (any case), maybe after a table's name and '.', maybe double-quoted;
// nothing may follow but spaces and ASC or DESC. -1 when the term is anything else.
qsizetype nameColumnLength(QStringView term)
{
    qsizetype i = 0;
    if (const qsizetype table = asciiIdentAt(term, 0);
        table > 0 && table < term.size() && term.at(table) == QLatin1Char('.'))
        i = table + 1;
    const auto endsInNm = [](QStringView name) {
        return name.endsWith(QLatin1StringView("Nm"), Qt::CaseInsensitive);
    };
    if (i < term.size() && term.at(i) == QLatin1Char('"')) {
        const qsizetype close = term.indexOf(QLatin1Char('"'), i + 1);
        if (close < 0 || !endsInNm(term.mid(i + 1, close - i - 1)))
            return -1;
        i = close + 1;
    } else {
        const qsizetype n = asciiIdentAt(term, i);
        if (n < 3 || !endsInNm(term.mid(i, n)))
            return -1;
        i += n;
    }
    const qsizetype name = i;
    while (i < term.size() && term.at(i).isSpace())
        ++i;
    if (i == term.size() && i == name)
        return name;
    if (i == name)
        return -1; // no space before what follows
    const QStringView order = term.mid(i);
    return order.compare(QLatin1StringView("ASC"), Qt::CaseInsensitive) == 0 ||
                   order.compare(QLatin1StringView("DESC"), Qt::CaseInsensitive) == 0
               ? name
               : -1;
}

// SQLite: a name column in the ORDER BY clause sorts by the Russian name collation
// (NameCollation.h); the server sorts by its own collation. Names are the columns whose
// names end in "Nm" (MstrNm, ClntNm). The clause is the first ORDER BY after the
// statement's last ';' or quote (other than a ';' ending it); its terms run to a LIMIT.
QString collateNames(const QString& text)
{
    const QStringView s(text);
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1).isSpace())
        --end;
    if (end > 0 && s.at(end - 1) == QLatin1Char(';'))
        --end;
    qsizetype tail = end;
    while (tail > 0 && s.at(tail - 1) != QLatin1Char(';') && s.at(tail - 1) != QLatin1Char('\''))
        --tail;

    qsizetype termsBegin = -1;
    for (qsizetype i = tail; i < end && termsBegin < 0; ++i) {
        if (!wordAt(s, i, QLatin1StringView("ORDER")))
            continue;
        qsizetype j = i + 5;
        const qsizetype by = j;
        while (j < end && s.at(j).isSpace())
            ++j;
        if (j == by || !wordAt(s, j, QLatin1StringView("BY")))
            continue;
        j += 2;
        const qsizetype terms = j;
        while (j < end && s.at(j).isSpace())
            ++j;
        if (j > terms)
            termsBegin = j;
    }
    if (termsBegin < 0)
        return text;
    qsizetype termsEnd = termsBegin;
    while (termsEnd < end && !wordAt(s, termsEnd, QLatin1StringView("LIMIT")))
        ++termsEnd;
    while (termsEnd > termsBegin && s.at(termsEnd - 1).isSpace())
        --termsEnd;

    QStringList terms = text.mid(termsBegin, termsEnd - termsBegin).split(QLatin1Char(','));
    bool changed = false;
    for (QString& term : terms) {
        const QString trimmed = term.trimmed();
        const qsizetype name = nameColumnLength(trimmed);
        if (name < 0)
            continue;
        const QString lead = term.left(term.indexOf(trimmed));
        term = lead + trimmed.left(name) + QStringLiteral(" COLLATE ") + kNameCollation +
               trimmed.mid(name);
        changed = true;
    }
    if (!changed)
        return text;
    return text.left(termsBegin) + terms.join(QLatin1Char(',')) + text.mid(termsEnd);
}

} // namespace

TTranslatedSql TranslateJet(const QString& statement, TSqlDialect dialect)
{
    TTranslatedSql result;
    result.text = translate(withoutDeleteStar(statement), dialect, result.params);
    if (dialect == TSqlDialect::SQLite)
        result.text = collateNames(result.text);
    return result;
}

bool IsReadingStatement(const QString& statement)
{
    qsizetype i = 0;
    while (i < statement.size() &&
           (statement.at(i).isSpace() || statement.at(i) == QLatin1Char('(')))
        ++i;
    return wordAt(statement, i, QLatin1StringView("SELECT"));
}

QVariant ToDbValue(const QVariant& value, TSqlDialect /*dialect*/)
{
    if (IsNull(value))
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return DateTimeToDbText(value.toDateTime());
    case QMetaType::QDate:
        return DateTimeToDbText(MakeDateTime(value.toDate()));
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return value;
    }
}

} // namespace vistemar
