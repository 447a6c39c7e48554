#include "ExprPars.h"

#include "Clock.h"
#include "DateTime.h"
#include "Value.h"

#include <QVarLengthArray>
#include <cmath>
#include <compare>
#include <limits>
#include <string_view>

namespace vistemar {

namespace {

// Operator codes of the postfix text.
constexpr char16_t kGreaterEqual = 1;
constexpr char16_t kLessEqual = 2;
constexpr char16_t kNotEqual = 3;
constexpr char16_t kOr = 4;
constexpr char16_t kAnd = 5;
constexpr char16_t kInt = 6;
constexpr char16_t kFrac = 7;
constexpr char16_t kNegate = 9;
constexpr char16_t kPlus = 10;
constexpr char16_t kStr = 11;
constexpr char16_t kNot = 12;
constexpr char16_t kMod = 13;
constexpr char16_t kRound = 14;

int level(char16_t op)
{
    switch (op) {
    case kGreaterEqual:
    case kLessEqual:
    case kNotEqual:
    case u'<':
    case u'=':
    case u'>':
        return 3;
    case kOr:
    case kAnd:
    case kNot:
    case kMod:
    case u'*':
    case u'/':
        return 1;
    case kNegate:
    case kPlus:
    case u'+':
    case u'-':
        return 2;
    case u'(':
        return 5;
    case u')':
        return 4;
    default:
        return 0;
    }
}

bool isOneOf(char16_t c, std::u16string_view set)
{
    return c != 0 && set.find(c) != std::u16string_view::npos;
}

// Characters that start an operator in an expression.
bool isOperatorChar(char16_t c)
{
    return isOneOf(c, u"*+-/<=>");
}

// Operators of the postfix text by the number of values they take.
bool isBinaryCode(char16_t c)
{
    return isOneOf(c, u"\x01\x02\x03\x04\x05\x0d*+-/<=>");
}

bool isUnaryCode(char16_t c)
{
    return isOneOf(c, u"\x06\x07\x09\x0b\x0c\x0e");
}

// Characters that end a name or number (carriage return, blank, parentheses, operators,
// brackets); comma, full stop, semicolon, quotes and other control characters do not.
bool isNameDelimiter(char16_t c)
{
    return isOneOf(c, u"\r ()*+-/<=>[]");
}

bool startsNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char16_t c = text.front().unicode();
    return (c >= u'0' && c <= u'9') || c == u',' || c == u'.';
}

// Upper case of ASCII letters only: keywords and function names must not match through
// Unicode case rules (a dotless i is not an I here).
QString asciiUpper(const QString& text)
{
    QString out = text;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        if (c >= u'a' && c <= u'z')
            ch = QChar(char16_t(c - 32));
    }
    return out;
}

bool asciiEquals(const QString& text, QLatin1String upperWord)
{
    if (text.size() != upperWord.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - 32);
        if (c != char16_t(uchar(upperWord.at(i).toLatin1())))
            return false;
    }
    return true;
}

char16_t keywordCode(const QString& text)
{
    if (text.size() < 2 || text.size() > 5)
        return 0;
    struct TKeyword
    {
        QLatin1String word;
        char16_t code;
    };
    static const TKeyword keywords[] = {
        {QLatin1String("INT"), kInt},     {QLatin1String("FRAC"), kFrac},
        {QLatin1String("ROUND"), kRound}, {QLatin1String("OR"), kOr},
        {QLatin1String("AND"), kAnd},     {QLatin1String("NOT"), kNot},
        {QLatin1String("STR"), kStr},     {QLatin1String("MOD"), kMod},
    };
    for (const TKeyword& k : keywords) {
        if (asciiEquals(text, k.word))
            return k.code;
    }
    return 0;
}

// Reads a name or number from pos: skips blanks, then runs to the next delimiter that is
// not inside a double-quoted stretch. pos is left on the delimiter or at the end.
QString readName(const QString& text, qsizetype& pos)
{
    const qsizetype n = text.size();
    while (pos < n && text.at(pos) == u' ')
        ++pos;
    const qsizetype first = pos;
    qsizetype quotes = 0;
    for (;;) {
        while (pos < n && !isNameDelimiter(text.at(pos).unicode())) {
            if (text.at(pos) == u'"')
                ++quotes;
            ++pos;
        }
        if (pos < n && quotes % 2 != 0) {
            ++pos;
            continue;
        }
        break;
    }
    return text.mid(first, pos - first);
}

// Reads a single-quoted text starting at the quote at pos; doubled quotes stay inside.
// Returns it with both quotes; pos is left just after the closing quote. An unterminated
// text runs to the end.
QString readQuoted(const QString& text, qsizetype& pos)
{
    const qsizetype n = text.size();
    const qsizetype first = pos;
    ++pos;
    while (pos < n) {
        if (text.at(pos) == u'\'') {
            if (pos + 1 < n && text.at(pos + 1) == u'\'') {
                pos += 2;
                continue;
            }
            ++pos;
            return text.mid(first, pos - first);
        }
        ++pos;
    }
    return text.mid(first);
}

QString unquote(const QString& quoted)
{
    if (quoted.size() < 2)
        return QString();
    QString inner = quoted.mid(1, quoted.size() - 2);
    inner.replace(QLatin1String("''"), QLatin1String("'"));
    return inner;
}

struct TArguments
{
    QString text[3];
};

// Splits the argument list whose '(' is at pos. At most three arguments; blanks are kept.
// pos is left just after the closing parenthesis. A list that never closes is an error with
// an empty message.
TArguments splitArguments(const QString& text, qsizetype& pos)
{
    TArguments args;
    const qsizetype n = text.size();
    int depth = 1;
    qsizetype argStart = pos + 1;
    int argNo = 1;
    bool inQuotes = false;
    while (pos + 1 < n) {
        ++pos;
        const char16_t c = text.at(pos).unicode();
        if (c == u'\'') {
            inQuotes = !inQuotes;
        } else if (!inQuotes) {
            if (c == u'(') {
                ++depth;
            } else if (c == u')') {
                --depth;
            } else if (c == u',' && depth == 1) {
                if (argNo >= 3)
                    throw EExprError(QStringLiteral("Функция принимает не более трёх аргументов"));
                args.text[argNo - 1] = text.mid(argStart, pos - argStart);
                argStart = pos + 1;
                ++argNo;
            }
        }
        if (depth == 0)
            break;
    }
    if (depth != 0)
        throw EExprError(QString());
    args.text[argNo - 1] = text.mid(argStart, pos - argStart);
    ++pos;
    return args;
}

QChar firstChar(const QString& text, QChar fallback)
{
    return text.isEmpty() ? fallback : text.front();
}

// A number in the locale's notation: optional sign, digits with at most one decimal
// separator, optional exponent. Blanks around it are allowed; group separators are not.
bool parseLocaleNumber(const QString& text, QChar separator, double& value)
{
    const QString t = text.trimmed();
    QString normal;
    normal.reserve(t.size());
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t.at(i) == u'-' || t.at(i) == u'+'))
        normal += t.at(i++);
    qsizetype digits = 0;
    while (i < n && t.at(i).unicode() >= u'0' && t.at(i).unicode() <= u'9') {
        normal += t.at(i++);
        ++digits;
    }
    if (i < n && t.at(i) == separator) {
        normal += u'.';
        ++i;
        while (i < n && t.at(i).unicode() >= u'0' && t.at(i).unicode() <= u'9') {
            normal += t.at(i++);
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (t.at(i) == u'e' || t.at(i) == u'E')) {
        normal += u'e';
        ++i;
        if (i < n && (t.at(i) == u'-' || t.at(i) == u'+'))
            normal += t.at(i++);
        qsizetype expDigits = 0;
        while (i < n && t.at(i).unicode() >= u'0' && t.at(i).unicode() <= u'9') {
            normal += t.at(i++);
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    bool ok = false;
    value = QLocale::c().toDouble(normal, &ok);
    return ok && std::isfinite(value);
}

double numberLiteral(const QString& text)
{
    const QChar separator = firstChar(QLocale().decimalPoint(), u'.');
    QString t = text;
    for (QChar& ch : t) {
        if (ch == u',' || ch == u'.')
            ch = separator;
    }
    double value = 0;
    if (!parseLocaleNumber(t, separator, value))
        throw EExprError(QStringLiteral("«%1» не является числом").arg(text));
    return value;
}

double textToFloat(const QString& text)
{
    double value = 0;
    if (!parseLocaleNumber(text, firstChar(QLocale().decimalPoint(), u'.'), value))
        throw EExprError(QStringLiteral("«%1» не является числом").arg(text));
    return value;
}

qint64 textToInteger(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw EExprError(QStringLiteral("«%1» не является целым числом").arg(text));
    return value;
}

// ---- value kinds and conversions ----

enum class TKind { Null, Integer, Float, Boolean, Text, DateTime, Other };

TKind kindOf(const QVariant& v)
{
    if (IsNull(v))
        return TKind::Null;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return TKind::Float;
    case QMetaType::Bool:
        return TKind::Boolean;
    case QMetaType::QString:
        return TKind::Text;
    case QMetaType::QDateTime:
        return TKind::DateTime;
    default:
        return TKind::Other;
    }
}

[[noreturn]] void failKinds()
{
    throw EExprError(QStringLiteral("Недопустимые типы операндов"));
}

double toNumber(const QVariant& v)
{
    switch (kindOf(v)) {
    case TKind::Integer:
        return v.typeId() == QMetaType::ULongLong ? double(v.toULongLong())
                                                  : double(v.toLongLong());
    case TKind::Float:
        return v.toDouble();
    case TKind::Boolean:
        return v.toBool() ? 1.0 : 0.0;
    case TKind::Text:
        return textToFloat(v.toString());
    case TKind::DateTime:
        return DateTimeToDays(v.toDateTime());
    case TKind::Null:
    case TKind::Other:
        break;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        failKinds();
    return d;
}

qint64 toInteger(const QVariant& v)
{
    switch (kindOf(v)) {
    case TKind::Integer:
        if (v.typeId() == QMetaType::ULongLong &&
            v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            break;
        return v.toLongLong();
    case TKind::Boolean:
        return v.toBool() ? 1 : 0;
    default: {
        const double d = std::nearbyint(toNumber(v)); // a tie goes to the even neighbour
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return qint64(d);
        break;
    }
    }
    throw EExprError(QStringLiteral("Число вне допустимого диапазона"));
}

std::partial_ordering compareValues(const QVariant& l, const QVariant& r)
{
    const TKind kl = kindOf(l);
    const TKind kr = kindOf(r);
    if (kl == TKind::Null || kr == TKind::Null) {
        if (kl == kr)
            return std::partial_ordering::equivalent;
        return kl == TKind::Null ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    if (kl == TKind::Text && kr == TKind::Text)
        return QString::compare(l.toString(), r.toString(), Qt::CaseSensitive) <=> 0;
    if (kl == TKind::DateTime && kr == TKind::DateTime) {
        const QDateTime a = NormalizeDateTime(l.toDateTime());
        const QDateTime b = NormalizeDateTime(r.toDateTime());
        if (a == b)
            return std::partial_ordering::equivalent;
        return a < b ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    if (kl == TKind::Integer && kr == TKind::Integer && l.typeId() != QMetaType::ULongLong &&
        r.typeId() != QMetaType::ULongLong)
        return l.toLongLong() <=> r.toLongLong();
    return toNumber(l) <=> toNumber(r);
}

bool equalsZero(const QVariant& v)
{
    return compareValues(v, QVariant(qint64(0))) == std::partial_ordering::equivalent;
}

QVariant binary(char16_t op, const QVariant& l, const QVariant& r)
{
    const TKind kl = kindOf(l);
    const TKind kr = kindOf(r);
    const bool anyNull = kl == TKind::Null || kr == TKind::Null;
    switch (op) {
    case u'+':
        if (kl == TKind::Text)
            return l.toString() + TExprParser::LenientText(r);
        if (kr == TKind::Text)
            return TExprParser::LenientText(l) + r.toString();
        if (anyNull)
            return {};
        return toNumber(l) + toNumber(r);
    case u'-':
        if (anyNull)
            return {};
        return toNumber(l) - toNumber(r);
    case u'*':
        if (anyNull)
            return {};
        return toNumber(l) * toNumber(r);
    case u'/':
        if (equalsZero(r))
            return qint64(0);
        if (anyNull)
            return {};
        return toNumber(l) / toNumber(r);
    case kMod: {
        if (anyNull)
            return {};
        const qint64 a = toInteger(l);
        const qint64 b = toInteger(r);
        if (b == 0)
            throw EExprError(QStringLiteral("Деление на ноль"));
        if (b == -1)
            return qint64(0); // avoids the overflow of the smallest value by -1
        return qint64(a % b);
    }
    case kAnd:
    case kOr:
        if (kl == TKind::Boolean && kr == TKind::Boolean)
            return op == kAnd ? (l.toBool() && r.toBool()) : (l.toBool() || r.toBool());
        if (anyNull)
            return {};
        return op == kAnd ? qint64(toInteger(l) & toInteger(r))
                          : qint64(toInteger(l) | toInteger(r));
    default:
        break;
    }
    const std::partial_ordering c = compareValues(l, r);
    bool holds = false;
    switch (op) {
    case u'=':
        holds = c == std::partial_ordering::equivalent;
        break;
    case kNotEqual:
        holds = c != std::partial_ordering::equivalent;
        break;
    case u'<':
        holds = c == std::partial_ordering::less;
        break;
    case u'>':
        holds = c == std::partial_ordering::greater;
        break;
    case kLessEqual:
        holds = c == std::partial_ordering::less || c == std::partial_ordering::equivalent;
        break;
    case kGreaterEqual:
        holds = c == std::partial_ordering::greater || c == std::partial_ordering::equivalent;
        break;
    default:
        break;
    }
    return qint64(holds ? 1 : 0);
}

// r: v rounded to the nearest integer (tie to even); when v lies within 1e-10 of r it is
// taken as r, so that values like 2.99999999999999 count as whole.
double snapToWhole(double v)
{
    const double r = std::nearbyint(v);
    return std::fabs(r - v) < 1e-10 ? r : v;
}

QVariant unary(char16_t op, const QVariant& v)
{
    if (op == kStr)
        return TExprParser::LenientText(v);
    if (op == kNot)
        return qint64(equalsZero(v) ? 1 : 0);
    if (kindOf(v) == TKind::Null)
        return {};
    const double d = toNumber(v);
    switch (op) {
    case kNegate:
        return -d;
    case kInt: {
        const double r = std::nearbyint(d);
        return std::fabs(r - d) < 1e-10 ? r : std::trunc(d);
    }
    case kFrac: {
        const double w = snapToWhole(d);
        return w - std::trunc(w);
    }
    case kRound:
        return std::nearbyint(d);
    default:
        return v;
    }
}

// ---- dates and times in the locale's short formats ----

QChar separatorAfterField(const QString& format, QChar fallback)
{
    bool inField = false;
    for (const QChar ch : format) {
        if (ch.isLetter()) {
            inField = true;
        } else if (inField && ch != u'\'') {
            return ch;
        }
    }
    return fallback;
}

// Order of day, month and year in the short date format, e.g. "dmy".
QString dateOrder(const QString& format)
{
    QString order;
    for (const QChar ch : format) {
        const QChar f = ch == u'd'   ? QChar(u'd')
                        : ch == u'M' ? QChar(u'M')
                        : ch == u'y' ? QChar(u'y')
                                     : QChar();
        if (!f.isNull() && !order.contains(f))
            order += f;
    }
    return order.size() == 3 ? order : QStringLiteral("dMy");
}

bool digitsOnly(const QString& text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (const QChar ch : text) {
        if (ch.unicode() < u'0' || ch.unicode() > u'9')
            return false;
    }
    return true;
}

QDateTime textToDate(const QString& text)
{
    const QLocale locale;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const QString t = text.trimmed();
    const QDate exact = locale.toDate(t, format);
    if (exact.isValid())
        return MakeDateTime(exact);

    // Numeric fields in the format's order with the locale's separator; one or two digits
    // for day and month, two or four for the year, the year may be left out.
    const QStringList parts = t.split(separatorAfterField(format, u'.'));
    if (parts.size() != 2 && parts.size() != 3)
        return {};
    const QString order = dateOrder(format);
    int day = 0;
    int month = 0;
    int year = Clock::Today().year();
    qsizetype part = 0;
    for (const QChar f : order) {
        if (f == u'y' && parts.size() == 2)
            continue;
        const QString p = parts.at(part++).trimmed();
        if (!digitsOnly(p))
            return {};
        const int v = p.toInt();
        if (f == u'd') {
            day = v;
        } else if (f == u'M') {
            month = v;
        } else {
            year = v;
            if (p.size() <= 2) {
                // Two-digit years fall within the 50 years before or after the current one.
                const int pivot = Clock::Today().year() - 50;
                year += pivot / 100 * 100;
                if (year < pivot)
                    year += 100;
            }
        }
    }
    const QDate date(year, month, day);
    return date.isValid() ? MakeDateTime(date) : QDateTime();
}

QDateTime textToTime(const QString& text)
{
    const QLocale locale;
    const QString t = text.trimmed();
    for (const QString& format :
         {LongTimeFormat(locale), locale.timeFormat(QLocale::ShortFormat)}) {
        const QTime exact = locale.toTime(t, format);
        if (exact.isValid())
            return MakeDateTime(ZeroDateTime().date(), exact);
    }
    const QStringList parts =
        t.split(separatorAfterField(locale.timeFormat(QLocale::ShortFormat), u':'));
    if (parts.size() != 2 && parts.size() != 3)
        return {};
    int fields[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed();
        if (!digitsOnly(p) || p.size() > 2)
            return {};
        fields[i] = p.toInt();
    }
    const QTime time(fields[0], fields[1], fields[2]);
    return time.isValid() ? MakeDateTime(ZeroDateTime().date(), time) : QDateTime();
}

// UTF-16 offset of the code point with the given 0-based number (the size when beyond).
qsizetype codePointOffset(const QString& text, qint64 number)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (number > 0 && i < n) {
        if (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        ++i;
        --number;
    }
    return i;
}

qint64 codePointCount(const QString& text)
{
    qint64 count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

// Characters [start, start + count) counted in code points from 1; see COPY.
QString copyText(const QString& text, qint64 start, qint64 count)
{
    const qint64 length = codePointCount(text);
    if (start < 1 || start > length || count == 0)
        return QString();
    const qsizetype from = codePointOffset(text, start - 1);
    if (count < 0 || count > length - start + 1)
        return text.mid(from);
    const qsizetype to = codePointOffset(text, start - 1 + count);
    return text.mid(from, to - from);
}

// The name when the expression is one plain name between blanks: letters, digits and '_',
// beginning with a letter or '_', neither a keyword nor TRUE/FALSE. Otherwise empty.
QStringView bareName(const QString& expression)
{
    qsizetype first = 0;
    qsizetype last = expression.size();
    while (first < last && (expression.at(first) == u' ' || expression.at(first) == u'\r'))
        ++first;
    while (last > first && (expression.at(last - 1) == u' ' || expression.at(last - 1) == u'\r'))
        --last;
    if (first == last)
        return {};
    for (qsizetype i = first; i < last; ++i) {
        const QChar ch = expression.at(i);
        if (!(ch.isLetter() || ch == u'_' || (i > first && ch.isDigit())))
            return {};
    }
    const QString name = expression.mid(first, last - first);
    if (keywordCode(name) != 0 || asciiEquals(name, QLatin1String("TRUE")) ||
        asciiEquals(name, QLatin1String("FALSE")))
        return {};
    return QStringView(expression).mid(first, last - first);
}

class TDepthGuard
{
public:
    explicit TDepthGuard(int& depth)
        : m_depth(depth)
    {
        if (++m_depth > TExprParser::MaxDepth) {
            --m_depth;
            throw EExprError(QStringLiteral("Слишком глубокая вложенность выражения"));
        }
    }
    ~TDepthGuard() { --m_depth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

QVariant TExprParser::Evaluate(const QString& expression)
{
    // A lone name is what templates hold most; it is answered as the postfix evaluation
    // would answer it (one OnNameValue call), without building the postfix text.
    const QStringView name = bareName(expression);
    if (name.isEmpty())
        return EvaluatePostfix(ToPostfix(expression));
    TDepthGuard guard(m_depth);
    QVariant value;
    if (OnNameValue)
        OnNameValue(name.toString(), value);
    return value;
}

QString TExprParser::FindBracketed(const QString& text, qsizetype& start, qsizetype& end,
                                   bool* closed)
{
    end = start;
    if (closed)
        *closed = false;
    const qsizetype n = text.size();
    if (start < 0 || start >= n)
        return {};
    bool outSingle = true;
    bool outDouble = true;
    bool opened = false;
    qint64 depth = 0;
    for (qsizetype i = start;; ++i) {
        end = i;
        const char16_t c = text.at(i).unicode();
        if (outSingle && outDouble) {
            if (c == u'[') {
                if (depth == 0) {
                    start = i;
                    opened = true;
                }
                ++depth;
            } else if (c == u']') {
                --depth;
            }
        }
        if (outSingle && c == u'"')
            outDouble = !outDouble;
        if (outDouble && c == u'\'')
            outSingle = !outSingle;
        if (depth == 0 || i == n - 1)
            break;
    }
    if (closed)
        *closed = opened && depth == 0;
    if (end <= start)
        return {};
    return text.mid(start + 1, end - start - 1);
}

QString TExprParser::ToPostfix(const QString& expression) const
{
    QString work = expression; // operator characters may be overwritten by their codes
    QString output;
    output.reserve(expression.size() + 8);
    QString stack; // operator stack, top at the back
    qsizetype openParens = 0;
    bool operandLast = false;
    const qsizetype n = work.size();

    const auto operatorStep = [&](char16_t op) {
        if (!operandLast) {
            if (op == u'-')
                op = kNegate;
            else if (op == u'+')
                op = kPlus;
        }
        operandLast = false;
        const int opLevel = level(op);
        while (!stack.isEmpty() && level(stack.back().unicode()) <= opLevel) {
            output += stack.back();
            stack.chop(1);
        }
        stack += QChar(op);
    };

    const auto readBracketed = [&](qsizetype& pos) {
        qsizetype close = pos;
        bool closed = false;
        const QString inner = FindBracketed(work, pos, close, &closed);
        if (!closed)
            throw EExprError(QStringLiteral("Не закрыта квадратная скобка"));
        pos = close + 1;
        return QLatin1Char('[') + inner + QLatin1Char(']');
    };

    qsizetype i = 0;
    while (i < n) {
        const char16_t c = work.at(i).unicode();
        if (c == u' ' || c == 13) {
            ++i;
            continue;
        }
        if (c == u';')
            break;
        if (c == u'(') {
            stack += QLatin1Char('(');
            ++openParens;
            operandLast = false;
            ++i;
            continue;
        }
        if (c == u')') {
            if (openParens > 0) {
                while (stack.back() != u'(') {
                    output += stack.back();
                    stack.chop(1);
                }
                stack.chop(1);
                --openParens;
            }
            ++i;
            continue;
        }
        if (c == u']') { // a stray closing bracket starts nothing; like a stray ')' it is ignored
            ++i;
            continue;
        }
        if (isOperatorChar(c)) {
            if (i + 1 < n) {
                const char16_t next = work.at(i + 1).unicode();
                char16_t code = 0;
                if (c == u'<' && next == u'>')
                    code = kNotEqual;
                else if (c == u'>' && next == u'=')
                    code = kGreaterEqual;
                else if (c == u'<' && next == u'=')
                    code = kLessEqual;
                if (code != 0) {
                    ++i;
                    work[i] = QChar(code);
                }
            }
            operatorStep(work.at(i).unicode());
            ++i;
            continue;
        }

        // An operand.
        operandLast = true;
        const qsizetype first = i;
        qsizetype pos = i;
        QString text;
        if (c == u'%') {
            pos = qMin(i + 2, n);
            text = work.mid(i, pos - i);
        }
        if (pos < n && work.at(pos) == u'\'') {
            text += readQuoted(work, pos);
        } else if (pos < n && work.at(pos) == u'[') {
            text += readBracketed(pos);
        } else {
            text += readName(work, pos);
            if (pos < n && work.at(pos) == u'[')
                text += readBracketed(pos);
        }

        if (startsNumber(text)) {
            output += text;
            output += QLatin1Char(' ');
            i = pos;
            continue;
        }
        if (const char16_t code = keywordCode(text)) {
            i = pos - 1;
            work[i] = QChar(code);
            operatorStep(code);
            ++i;
            continue;
        }
        if (pos < n && work.at(pos) == u'(') {
            splitArguments(work, pos);
            output += QStringView(work).mid(first, pos - first);
            i = pos;
            continue;
        }
        output += text;
        output += QLatin1Char(' ');
        i = pos;
    }
    while (!stack.isEmpty()) {
        output += stack.back();
        stack.chop(1);
    }
    return output;
}

QVariant TExprParser::EvaluatePostfix(const QString& postfix)
{
    TDepthGuard guard(m_depth);

    // The stack as its used slots only: slot 0 holds the integer 0 until the first value
    // arrives, and once a value is there the stack never becomes empty again (an operator
    // needs as many values as it takes and leaves one).
    QVarLengthArray<QVariant, StackSize> slots;

    const auto checkRoom = [&] {
        if (slots.size() >= StackSize)
            throw EExprError(QStringLiteral("Слишком много значений в выражении"));
    };
    const auto checkOperands = [&](qsizetype takes) {
        if (slots.size() < takes)
            throw EExprError(QStringLiteral("Оператору не хватает операнда"));
    };
    const auto push = [&](QVariant value) {
        checkRoom();
        slots.append(std::move(value));
    };

    const qsizetype n = postfix.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = postfix.at(i).unicode();
        if (c == u' ' || c == kPlus) {
            ++i;
            continue;
        }
        if (isBinaryCode(c)) {
            checkOperands(2);
            const qsizetype top = slots.size() - 1;
            slots[top - 1] = binary(c, slots[top - 1], slots[top]);
            slots.removeLast();
            ++i;
            continue;
        }
        if (isUnaryCode(c)) {
            checkOperands(1);
            slots.last() = unary(c, slots.last());
            ++i;
            continue;
        }
        if (c == u'[') {
            qsizetype close = i;
            bool closed = false;
            const QString name = FindBracketed(postfix, i, close, &closed);
            if (!closed)
                throw EExprError(QStringLiteral("Не закрыта квадратная скобка"));
            checkRoom();
            QVariant value;
            if (OnNameValue)
                OnNameValue(name, value);
            push(std::move(value));
            i = close + 1;
            continue;
        }
        if (c == u'\'') {
            qsizetype pos = i;
            push(unquote(readQuoted(postfix, pos)));
            i = pos + 1;
            continue;
        }

        qsizetype pos = i;
        const QString name = readName(postfix, pos);
        checkRoom(); // before any callback runs
        if (startsNumber(name)) {
            push(numberLiteral(name));
        } else if (asciiEquals(name, QLatin1String("TRUE"))) {
            push(true);
        } else if (asciiEquals(name, QLatin1String("FALSE"))) {
            push(false);
        } else if (pos < n && postfix.at(pos) == u'[') {
            qsizetype close = pos;
            bool closed = false;
            const QString index = FindBracketed(postfix, pos, close, &closed);
            if (!closed)
                throw EExprError(QStringLiteral("Не закрыта квадратная скобка"));
            push(Evaluate(QStringLiteral("GETARRAY(") + name + QStringLiteral(", ") + index +
                          QLatin1Char(')')));
            pos = close;
        } else if (pos < n && postfix.at(pos) == u'(') {
            const TArguments args = splitArguments(postfix, pos);
            push(callFunction(asciiUpper(name), args.text[0], args.text[1], args.text[2]));
            i = pos; // right after the closing parenthesis
            continue;
        } else {
            QVariant value;
            if (OnNameValue)
                OnNameValue(name, value);
            push(std::move(value));
        }
        i = pos + 1;
    }
    return slots.isEmpty() ? QVariant(qint64(0)) : slots.first();
}

QVariant TExprParser::callFunction(const QString& name, const QString& arg1, const QString& arg2,
                                   const QString& arg3)
{
    if (name == u"COPY") {
        const qint64 start = textToInteger(StrictText(Evaluate(arg2)));
        const qint64 count = textToInteger(StrictText(Evaluate(arg3)));
        return copyText(StrictText(Evaluate(arg1)), start, count);
    }
    if (name == u"IF") {
        const double condition = std::trunc(textToFloat(StrictText(Evaluate(arg1))));
        return Evaluate(condition != 0.0 ? arg2 : arg3);
    }
    if (name == u"STRTODATE") {
        const QString text = StrictText(Evaluate(arg1));
        const QDateTime date = textToDate(text);
        if (!date.isValid())
            throw EExprError(QStringLiteral("«%1» не является датой").arg(text));
        return date;
    }
    if (name == u"STRTOTIME") {
        const QString text = StrictText(Evaluate(arg1));
        const QDateTime time = textToTime(text);
        if (!time.isValid())
            throw EExprError(QStringLiteral("«%1» не является временем").arg(text));
        return time;
    }
    QVariant result;
    if (OnFunctionCall)
        OnFunctionCall(name, QVariant(arg1), QVariant(arg2), QVariant(arg3), result);
    return result;
}

QString TExprParser::LenientText(const QVariant& value)
{
    switch (kindOf(value)) {
    case TKind::Null:
        return QString();
    case TKind::Float:
        return FloatToText(value.toDouble());
    case TKind::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TKind::DateTime:
        return DateTimeToText(value.toDateTime());
    case TKind::Integer:
    case TKind::Text:
    case TKind::Other:
        break;
    }
    return value.toString();
}

QString TExprParser::StrictText(const QVariant& value)
{
    if (kindOf(value) == TKind::Null)
        throw EExprError(QStringLiteral("Значение не задано (Null)"));
    return LenientText(value);
}

QString TExprParser::KindName(const QVariant& value)
{
    switch (kindOf(value)) {
    case TKind::Null:
        return QStringLiteral("Null");
    case TKind::Integer:
        return QStringLiteral("integer");
    case TKind::Float:
        return QStringLiteral("floating number");
    case TKind::Boolean:
        return QStringLiteral("Boolean");
    case TKind::Text:
        return QStringLiteral("text");
    case TKind::DateTime:
        return QStringLiteral("date-time");
    case TKind::Other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace vistemar
