// Shared by the files of TExprParser and not part of its interface: the operator codes of
// the postfix text, the scanner's readers (ExprParsScan.cpp) and the operations on values
// (ExprParsValues.cpp).
#pragma once

#include "ExprPars.h"

#include <QString>
#include <QStringView>
#include <QVariant>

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

bool isOperatorChar(char16_t c);
bool isBinaryCode(char16_t c);
bool isUnaryCode(char16_t c);
bool startsNumber(const QString& text);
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
