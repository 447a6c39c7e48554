// TExprParser's values: numbers read in the locale's notation, the kinds of values and
// their conversions, the binary and unary operators, and the text forms of values.
#include "DateTime.h"
#include "ExprPars.h"
#include "ExprParsImpl.h"
#include "Value.h"

#include <cmath>
#include <compare>
#include <limits>

namespace vistemar {

using namespace exprpars;

namespace {

// Gives the first character of a text such as the locale's decimal point, or the fallback when
// that text is empty.
QChar firstChar(const QString& text, QChar fallback)
{
    return text.isEmpty() ? fallback : text.front();
}

// A number in the locale's notation: optional sign, digits with at most one decimal
// separator, optional exponent. Blanks around it are allowed; group separators are not.
bool parseLocaleNumber(const QString& text, QChar separator, double& value)
{
    // Rebuilds the trimmed text in C-locale notation in normal and reads that with QLocale::c().
    // For example, with separator ',' the text " -1,5e3 " becomes "-1.5e3" and reads as -1500.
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
    // Only one separator is taken, so "1,2,3" leaves characters unread and fails at the final
    // position check.
    if (i < n && t.at(i) == separator) {
        normal += u'.';
        ++i;
        while (i < n && t.at(i).unicode() >= u'0' && t.at(i).unicode() <= u'9') {
            normal += t.at(i++);
            ++digits;
        }
    }
    // Digits on both sides of the separator count together: ",5" reads as 0.5, while a lone "," or
    // "-" fails.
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
        // An exponent mark must be followed by digits, so "1e" and "1e+" fail.
        if (expDigits == 0)
            return false;
    }
    // Anything left over fails the whole text, including inner blanks or group separators as in "1
    // 000".
    if (i != n)
        return false;
    bool ok = false;
    value = QLocale::c().toDouble(normal, &ok);
    // Out-of-range exponents such as "1e400" give infinity and are rejected here.
    return ok && std::isfinite(value);
}

// ---- value kinds and conversions ----

enum class TKind { Null, Integer, Float, Boolean, Text, DateTime, Other };

TKind kindOf(const QVariant& v)
{
    // Null is decided before the type id, so it wins over every other kind.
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
        // Any other type, such as one a callback returns, is Other.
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
        // An unsigned 64-bit value is converted as unsigned so that values above the qint64
        // maximum keep their size.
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
    // Null and Other fall to QVariant's own conversion; when that fails the operands are reported
    // as unsuitable kinds.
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
        // Unsigned values above the qint64 maximum fall through to the range error.
        if (v.typeId() == QMetaType::ULongLong &&
            v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            break;
        return v.toLongLong();
    case TKind::Boolean:
        return v.toBool() ? 1 : 0;
    default: {
        // Texts, floats and date-times become numbers first and are then rounded: 2.5 gives 2 and
        // 3.5 gives 4.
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
    // Null equals only Null and is less than anything else, so Null < 0 holds.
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
    // Two signed integers compare exactly; as doubles, 9007199254740993 and 9007199254740992 would
    // be equal. Unsigned values are left out because toLongLong would wrap them.
    if (kl == TKind::Integer && kr == TKind::Integer && l.typeId() != QMetaType::ULongLong &&
        r.typeId() != QMetaType::ULongLong)
        return l.toLongLong() <=> r.toLongLong();
    // Mixed pairs compare as numbers, so a non-numeric text against a number throws. A NaN gives
    // unordered, which makes only '<>' hold.
    return toNumber(l) <=> toNumber(r);
}

bool equalsZero(const QVariant& v)
{
    // Because this goes through compareValues, Null is not zero, while False and the text "0" are.
    return compareValues(v, QVariant(qint64(0))) == std::partial_ordering::equivalent;
}

// r: v rounded to the nearest integer (tie to even); when v lies within 1e-10 of r it is
// taken as r, so that values like 2.99999999999999 count as whole.
double snapToWhole(double v)
{
    // For example, 2.99999999999999 snaps to 3, but 2.9999 stays as it is.
    const double r = std::nearbyint(v);
    return std::fabs(r - v) < 1e-10 ? r : v;
}

} // namespace

namespace exprpars {

double numberLiteral(const QString& text)
{
    // In a literal, both ',' and '.' map to the locale separator, so "1.5" and "1,5" read alike in
    // any locale. A literal with both, such as "1,000.5", then has two separators and fails.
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
    // Unlike a literal, a text value must use exactly the locale's separator.
    if (!parseLocaleNumber(text, firstChar(QLocale().decimalPoint(), u'.'), value))
        throw EExprError(QStringLiteral("«%1» не является числом").arg(text));
    return value;
}

qint64 textToInteger(const QString& text)
{
    bool ok = false;
    // Base-10 digits with an optional sign only, so "3,0" or "3.0" is an error.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw EExprError(QStringLiteral("«%1» не является целым числом").arg(text));
    return value;
}

QVariant binary(char16_t op, const QVariant& l, const QVariant& r)
{
    const TKind kl = kindOf(l);
    const TKind kr = kindOf(r);
    const bool anyNull = kl == TKind::Null || kr == TKind::Null;
    switch (op) {
    // Text on either side makes '+' concatenate, before the Null check: 'a' + Null gives "a", and
    // 1 + 'b' gives "1b".
    case u'+':
        if (kl == TKind::Text)
            return l.toString() + TExprParser::LenientText(r);
        if (kr == TKind::Text)
            return TExprParser::LenientText(l) + r.toString();
        if (anyNull)
            return {};
        // Arithmetic always yields a floating number, even for two integers: 2 + 3 gives 5.0.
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
        // A zero divisor, including False or the text "0", gives integer 0. This is tested before
        // Null, so Null / 0 is also 0.
        if (equalsZero(r))
            return qint64(0);
        if (anyNull)
            return {};
        return toNumber(l) / toNumber(r);
    case kMod: {
        if (anyNull)
            return {};
        // Operands are rounded to integers first: 7.6 MOD 3 is 8 % 3 = 2. The sign follows the
        // left operand, so -7 MOD 3 is -1.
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
        // Two Booleans give a Boolean. Otherwise the result is bitwise on integers: 6 AND 3 gives
        // 2, and True AND 3 gives 1.
        if (kl == TKind::Boolean && kr == TKind::Boolean)
            return op == kAnd ? (l.toBool() && r.toBool()) : (l.toBool() || r.toBool());
        if (anyNull)
            return {};
        return op == kAnd ? qint64(toInteger(l) & toInteger(r))
                          : qint64(toInteger(l) | toInteger(r));
    default:
        break;
    }
    // Only the comparison codes reach here; each yields integer 1 or 0, and an unlisted code
    // yields 0.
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

QVariant unary(char16_t op, const QVariant& v)
{
    // STR and NOT accept Null: STR gives an empty text, and NOT gives 0 because Null is not equal
    // to zero.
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
        // INT truncates toward zero unless the value is within 1e-10 of a whole number: -2.7 gives
        // -2, and 2.99999999999 gives 3.
        const double r = std::nearbyint(d);
        return std::fabs(r - d) < 1e-10 ? r : std::trunc(d);
    }
    case kFrac: {
        const double w = snapToWhole(d);
        // FRAC keeps the sign: -2.25 gives -0.25, and a near-whole value gives 0.
        return w - std::trunc(w);
    }
    case kRound:
        // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        return std::nearbyint(d);
    default:
        return v;
    }
}

} // namespace exprpars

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
    // Integers, texts and Other kinds use QVariant's own text conversion.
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
    // Names follow kindOf, so every integer type, signed or unsigned and of any width, is
    // "integer".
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
