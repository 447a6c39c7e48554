// TExprParser's evaluator: the postfix text walked on the bounded value stack, the nesting
// limit, and the built-in functions (COPY, IF, STRTODATE, STRTOTIME) with their date, time
// and text helpers; other names go to the callbacks.
#include "Clock.h"
#include "DateTime.h"
#include "ExprPars.h"
#include "ExprParsImpl.h"
#include "Value.h"

#include <QVarLengthArray>
#include <cmath>

namespace vistemar {

using namespace exprpars;

namespace {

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

} // namespace vistemar
