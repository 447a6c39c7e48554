// TExprParser's parser: an expression to the postfix text, operators ordered by their
// precedence level. The scanner is in ExprParsScan.cpp, the evaluation of the postfix text
// and the built-in functions in ExprParsEval.cpp, the operations on values and their text
// forms in ExprParsValues.cpp.
#include "ExprPars.h"

#include "ExprParsImpl.h"

namespace vistemar {

using namespace exprpars;

namespace {

// Lower numbers bind tighter: 1 for multiplicative and logical operators, 2 for additive and sign
// operators, 3 for comparisons. '(' gets 5, higher than any operator, so popping always stops at
// it.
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

} // namespace

QString TExprParser::ToPostfix(const QString& expression) const
{
    QString work = expression; // operator characters may be overwritten by their codes
    QString output;
    output.reserve(expression.size() + 8);
    QString stack; // operator stack, top at the back
    qsizetype openParens = 0;
    // True right after an operand; it decides whether '+' or '-' is binary or a sign.
    bool operandLast = false;
    const qsizetype n = work.size();

    // A '+' or '-' with no operand just before it (at the start, after '(' or after an operator)
    // becomes a sign. Operators on the stack with the same or a tighter level are output first, so
    // a*b-c gives a b * c -.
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

    // Returns the bracketed text with its brackets and moves pos past the closing one; an unclosed
    // '[' throws.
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
        // Blanks and carriage returns are skipped; a ';' ends the expression and leaves the rest
        // unread.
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
            // Pops operators back to the matching '(' and drops both; a ')' with no open '(' is
            // ignored.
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
                // For '<>', '>=' and '<=', the second character is overwritten in `work` with the
                // combined code and i moves onto it, so operatorStep receives the code and the
                // next step starts after both characters.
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
        // A '%' and the character after it are kept in front of the operand's body. The body is
        // then read as quoted text, as a bracketed part, or as a name that may be followed by a
        // bracketed part.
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

        // Numbers and plain operands are output followed by a space, which separates adjacent
        // operands in the postfix text.
        if (startsNumber(text)) {
            output += text;
            output += QLatin1Char(' ');
            i = pos;
            continue;
        }
        // A word that is an operator keyword is replaced by its code, written over the word's last
        // character and passed to operatorStep.
        if (const char16_t code = keywordCode(text)) {
            i = pos - 1;
            work[i] = QChar(code);
            operatorStep(code);
            ++i;
            continue;
        }
        // A name followed by '(' is a function call. The text from the name's start to where
        // splitArguments leaves pos is copied to the output as it stands.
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
    // Operators still on the stack are output in reverse order of pushing.
    while (!stack.isEmpty()) {
        output += stack.back();
        stack.chop(1);
    }
    return output;
}

} // namespace vistemar
