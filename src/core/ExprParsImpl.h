// Shared by the files of TExprParser and not part of its interface: the operator codes of
// the postfix text, the character classes, the scanner's readers (ExprParsScan.cpp) and the
// operations on values (ExprParsValues.cpp).
#pragma once

#include "ExprPars.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <string_view>

namespace vistemar::exprpars {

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

// --- the scanner ---

// Character classes, inline: they run once per character.
inline bool isOneOf(char16_t c, std::u16string_view set)
{
    return c != 0 && set.find(c) != std::u16string_view::npos;
}

// Characters that start an operator in an expression.
inline bool isOperatorChar(char16_t c)
{
    return isOneOf(c, u"*+-/<=>");
}

// Operators of the postfix text by the number of values they take.
inline bool isBinaryCode(char16_t c)
{
    return isOneOf(c, u"\x01\x02\x03\x04\x05\x0d*+-/<=>");
}

inline bool isUnaryCode(char16_t c)
{
    return isOneOf(c, u"\x06\x07\x09\x0b\x0c\x0e");
}

inline bool startsNumber(const QString& text)
{
    if (text.isEmpty())
        return false;
    const char16_t c = text.front().unicode();
    return (c >= u'0' && c <= u'9') || c == u',' || c == u'.';
}

QString asciiUpper(const QString& text);
bool asciiEquals(const QString& text, QLatin1String upperWord);
// The operator code of a keyword (INT, AND, MOD...), 0 for any other text.
char16_t keywordCode(const QString& text);
QString readName(const QString& text, qsizetype& pos);
QString readQuoted(const QString& text, qsizetype& pos);
QString unquote(const QString& quoted);

struct TArguments
{
    QString text[3];
};

TArguments splitArguments(const QString& text, qsizetype& pos);
QStringView bareName(const QString& expression);

// --- values ---

double numberLiteral(const QString& text);
double textToFloat(const QString& text);
qint64 textToInteger(const QString& text);
QVariant binary(char16_t op, const QVariant& l, const QVariant& r);
QVariant unary(char16_t op, const QVariant& v);

} // namespace vistemar::exprpars
