// TExprParser's scanner: character classes, keywords, and reading names, numbers, quoted
// texts, bracketed parts and argument lists out of an expression or a postfix text.
#include "ExprPars.h"
#include "ExprParsImpl.h"

namespace vistemar {

using namespace exprpars;

namespace {

// Characters that end a name or number (carriage return, blank, parentheses, operators,
// brackets); comma, full stop, semicolon, quotes and other control characters do not.
bool isNameDelimiter(char16_t c)
{
    return isOneOf(c, u"\r ()*+-/<=>[]");
}

} // namespace

namespace exprpars {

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

} // namespace exprpars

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

} // namespace vistemar
