#pragma once

#include "Exceptions.h"

#include <QString>
#include <QVariant>
#include <functional>

// The expression language of the notification templates.
//
// An expression is converted to a postfix text (ToPostfix) in which every operator is one
// character and every operand is its source text, and that text is then walked with a stack
// of 32 values (EvaluatePostfix). Function calls travel whole into the postfix text; their
// arguments are split and evaluated by nested evaluations when the call is reached.
//
// Values are QVariants (see core/Value.h): invalid = Null, qint64 = Integer, double =
// floating number, bool = Boolean, QString = text, QDateTime = date-time. Numbers are read
// and written with the decimal separator of the default QLocale(), dates and times with its
// formats.
//
// Choices where the language leaves room:
// - Null under arithmetic, INT, FRAC, ROUND, MOD, AND, OR gives Null; under comparisons
//   Null equals only Null and sorts before every other value.
// - A Boolean under arithmetic counts as 1 or 0; a date-time as its day number; a text as
//   the number it reads as in the locale (any other text is an evaluation error).
// - Two texts compare by their UTF-16 code units, case-sensitively; two date-times by time;
//   any other pair as numbers.
// - MOD, AND and OR take numbers as integers rounded to the nearest (a tie to the even
//   neighbour); MOD by 0 and numbers outside the 64-bit range are evaluation errors.
// - An operator that finds fewer values than it takes, more than 32 pending values, an
//   unclosed '[' in an expression, a call with more than three arguments, and evaluations
//   nested deeper than MaxDepth (through function arguments, indexed names or callbacks)
//   are evaluation errors.
// - A stray ']' where a token starts is ignored, like a stray ')'.
// - An unset callback leaves Null.
namespace vistemar {

// Raised for every failure of an evaluation. Some failures (a parenthesis left open) carry
// an empty message.
class EExprError : public Exception
{
public:
    using Exception::Exception;
};

class TExprParser
{
public:
    // Resolves a plain or bracketed name. value is Null on entry.
    using TNameValueEvent = std::function<void(const QString& name, QVariant& value)>;
    // Resolves a call of a function that is not built in (and GETARRAY for an indexed name).
    // name is upper-cased (ASCII); the arguments are the raw argument texts, unevaluated,
    // empty when missing. result is Null on entry.
    using TFunctionCallEvent =
        std::function<void(const QString& name, const QVariant& arg1, const QVariant& arg2,
                           const QVariant& arg3, QVariant& result)>;

    // Evaluations nested deeper than this raise EExprError (bounds the C++ stack).
    static constexpr int MaxDepth = 64;
    // Slots of the evaluation stack.
    static constexpr int StackSize = 32;

    TNameValueEvent OnNameValue;
    TFunctionCallEvent OnFunctionCall;

    // Callbacks may call Evaluate on the same parser (single thread only).
    QVariant Evaluate(const QString& expression);
    QString ToPostfix(const QString& expression) const;
    QVariant EvaluatePostfix(const QString& postfix);

    // Finds the bracketed part that starts at start (0-based index into text).
    // Returns the text strictly between the opening bracket and the position where the scan
    // stopped; start is moved to the opening bracket and end set to the stop position.
    // Brackets nest; brackets inside single- or double-quoted stretches do not count. When
    // text[start] is not '[' the scan stops at once: start == end and the result is empty.
    // closed (optional) tells whether the matching ']' was found; otherwise the scan ran to
    // the last character.
    static QString FindBracketed(const QString& text, qsizetype& start, qsizetype& end,
                                 bool* closed = nullptr);

    // Text forms of values. The strict form raises EExprError for Null; the lenient form
    // gives an empty text. Floating numbers in the shortest general notation (15 digits,
    // locale separator), Booleans "True"/"False", date-times as in DateTimeToText.
    static QString StrictText(const QVariant& value);
    static QString LenientText(const QVariant& value);

    // The kind of a value as the language names it ("Null", "integer", "floating number",
    // "Boolean", "text", "date-time"; "other" for kinds only a callback can produce).
    static QString KindName(const QVariant& value);

private:
    QVariant callFunction(const QString& name, const QString& arg1, const QString& arg2,
                          const QString& arg3);

    int m_depth = 0; // nesting of the evaluation in progress; 0 between calls
};

} // namespace vistemar
