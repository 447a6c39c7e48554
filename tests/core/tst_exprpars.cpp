// The template expression language: values, operators, built-in functions, callbacks,
// errors, postfix form and bracket finding, in a Russian and a C locale.

#include "TestEnv.h"
#include "core/ExprPars.h"
#include "core/Value.h"

#include <QCoreApplication>
#include <QTest>
#include <functional>

using namespace vistemar;
using namespace Qt::StringLiterals;

namespace {

// "VALUE (kind)", "Null" or "error", the form every table below states its results in.
QString describe(TExprParser& parser, const QString& expression)
{
    // Any EExprError becomes the word "error", so one table column can hold both failing and
    // succeeding expressions; other exception types are not caught here.
    try {
        const QVariant value = parser.Evaluate(expression);
        // Null is reported as a bare word without a kind, which lets a row tell a Null result from
        // an empty text, since an empty text prints as " (text)".
        if (IsNull(value))
            return QStringLiteral("Null");
        return TExprParser::LenientText(value) + QStringLiteral(" (") +
               TExprParser::KindName(value) + QLatin1Char(')');
    } catch (const EExprError&) {
        return QStringLiteral("error");
    }
}

// Names a, b, c resolve to the texts A, B, C, n to the integer 5; everything else to Null.
void installNames(TExprParser& parser)
{
    // The value arrives Null (the callbacks test checks this on entry), so any name not matched
    // below stays Null; the tables rely on this with the name "nothing".
    parser.OnNameValue = [](const QString& name, QVariant& value) {
        // The match is exact and case-sensitive, and names reach the callback with their case
        // kept, so "A" would resolve to Null.
        if (name == u"a" || name == u"b" || name == u"c")
            value = name.toUpper();
        else if (name == u"n")
            value = qint64(5);
    };
}

// Wraps inner in wrapper depth times through the %1 placeholder, so the first wrapping ends up
// innermost; for example nested("IF(1, %1, 0)", "'x'", 2) gives "IF(1, IF(1, 'x', 0), 0)", and a
// depth of 0 returns inner unchanged.
QString nested(const QString& wrapper, const QString& inner, int depth)
{
    QString text = inner;
    for (int i = 0; i < depth; ++i)
        text = wrapper.arg(text);
    return text;
}

} // namespace

class TestExprPars : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls cleanup after each test function run. Putting the Russian locale back here
    // keeps a failure in evaluate, which switches to English partway through, from leaving the
    // English locale for later tests.
    void cleanup();
    void evaluate_data();
    void evaluate();
    void errors_data();
    void errors();
    void emptyMessageForOpenParenthesis();
    void callbacks_data();
    void callbacks();
    void shortcutMatchesPostfix_data();
    void shortcutMatchesPostfix();
    void callbackMayEvaluate();
    void callbackErrorPropagates();
    void recursiveCallbackIsBounded_data();
    void recursiveCallbackIsBounded();
    void toPostfix_data();
    void toPostfix();
    void findBracketed_data();
    void findBracketed();
    void longAndDeepInput_data();
    void longAndDeepInput();
};

void TestExprPars::cleanup()
{
    QLocale::setDefault(test::RussianLocale());
}

void TestExprPars::evaluate_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("english");

    // The expected texts are converted from UTF-8, so Cyrillic results compare correctly; "both"
    // is for results that do not depend on the locale.
    const auto row = [](const char* name, const QString& expr, const char* ru, const char* en) {
        QTest::newRow(name) << expr << QString::fromUtf8(ru) << QString::fromUtf8(en);
    };
    const auto both = [&row](const char* name, const QString& expr, const char* result) {
        row(name, expr, result, result);
    };

    // Arithmetic and levels.
    both("2+3*4", u"2+3*4"_s, "14 (floating number)");
    // Subtraction runs left to right: (10-2)-3 gives 5, not 10-(2-3)=11. Number literals come back
    // as floating numbers, while comparisons give integer 1 or 0.
    both("10-2-3 left to right", u"10-2-3"_s, "5 (floating number)");
    both("(2+3)*2", u"(2+3)*2"_s, "10 (floating number)");
    both("-5+2", u"-5+2"_s, "-3 (floating number)");
    both("2*(-3)", u"2*(-3)"_s, "-6 (floating number)");
    both("unary plus", u"+4"_s, "4 (floating number)");
    both("1+2=3", u"1+2=3"_s, "1 (integer)");
    // AND binds tighter than =, so this reads 1 = (1 AND 2) = 2. Bitwise 1 AND 2 is 0, so 1=0
    // gives 0 and then 0=2 gives 0.
    both("AND binds tighter than =", u"1=1 AND 2=2"_s, "0 (integer)");
    both("(1=1) AND (2=2)", u"(1=1) AND (2=2)"_s, "1 (integer)");
    both("2 >= 1", u"2 >= 1"_s, "1 (integer)");
    both("2 <= 1", u"2 <= 1"_s, "0 (integer)");
    both("2 <> 2", u"2 <> 2"_s, "0 (integer)");
    // Division by zero yields integer 0, not an error or an infinity.
    both("1/0 is integer 0", u"1/0"_s, "0 (integer)");
    row("1/4", u"1/4"_s, "0,25 (floating number)", "0.25 (floating number)");
    both("7 MOD 3", u"7 MOD 3"_s, "1 (integer)");
    // MOD keeps the dividend's sign, as C++ % does: -7 mod 3 gives -1.
    both("-7 mod 3 keeps sign", u"(-7) mod 3"_s, "-1 (integer)");
    both("NOT 0", u"NOT 0"_s, "1 (integer)");
    both("NOT 2", u"NOT 2"_s, "0 (integer)");
    // With Boolean operands AND and OR stay logical and return Booleans. With integers they work
    // bitwise: 110 AND 011 is 010 = 2, and 110 OR 011 is 111 = 7.
    both("TRUE AND FALSE", u"TRUE AND FALSE"_s, "False (Boolean)");
    both("TRUE OR FALSE", u"TRUE OR FALSE"_s, "True (Boolean)");
    both("6 AND 3 bitwise", u"6 AND 3"_s, "2 (integer)");
    both("6 OR 3 bitwise", u"6 OR 3"_s, "7 (integer)");

    // INT, FRAC, ROUND.
    both("INT(7.9)", u"INT(7.9)"_s, "7 (floating number)");
    // 2.99999999999999 lies 1e-14 from 3, inside the 1e-10 tolerance, so INT gives 3 and FRAC of
    // the same value gives 0. Away from a whole number INT truncates toward zero, so -7.9 gives
    // -7.
    both("INT(2.99999999999999) within 1e-10", u"INT(2.99999999999999)"_s, "3 (floating number)");
    both("INT(-7.9)", u"INT(-7.9)"_s, "-7 (floating number)");
    both("INT (7.9) with blank", u"INT (7.9)"_s, "7 (floating number)");
    both("lower-case keyword", u"int(7.9)"_s, "7 (floating number)");
    row("FRAC(-2.25)", u"FRAC(-2.25)"_s, "-0,25 (floating number)", "-0.25 (floating number)");
    both("FRAC near whole", u"FRAC(2.99999999999999)"_s, "0 (floating number)");
    // ROUND goes to the even neighbour on a tie: 2.5 gives 2 and 3.5 gives 4.
    both("ROUND(2.5) to even", u"ROUND(2.5)"_s, "2 (floating number)");
    both("ROUND(3.5) to even", u"ROUND(3.5)"_s, "4 (floating number)");

    // Texts.
    both("'x' + 1", u"'x' + 1"_s, "x1 (text)");
    // When either operand of + is text, + concatenates; a number is turned into text with the
    // locale's separator, so 1.5 becomes "1,5" under the Russian locale.
    both("1 + 'x'", u"1 + 'x'"_s, "1x (text)");
    row("'x' + 1.5 uses locale separator", u"'x' + 1.5"_s, "x1,5 (text)", "x1.5 (text)");
    // A Null operand joins a text as an empty text, so "a" + Null gives "a".
    both("'a' + Null name", u"'a' + nothing"_s, "a (text)");
    both("one doubled quote", u"'it''s'"_s, "it's (text)");
    // The outer quotes enclose four quote characters, which are two doubled quotes, so the text is
    // two single quotes.
    both("two doubled quotes in a row", u"''''''"_s, "'' (text)");
    both("empty quoted text", u"''"_s, " (text)");
    both("STR(TRUE)", u"STR(TRUE)"_s, "True (text)");
    both("STR of Null", u"STR(nothing)"_s, " (text)");
    both("text comparison", u"'abc' = 'abc'"_s, "1 (integer)");
    // The ordering is case-sensitive: 'B' (U+0042) sorts before 'a' (U+0061).
    both("text order is case-sensitive", u"'B' < 'a'"_s, "1 (integer)");
    both("name against empty text", u"a = ''"_s, "0 (integer)");
    both("Cyrillic text", u"'Анна' + '!'"_s, "Анна! (text)");

    // Numbers read the same whatever the locale.
    row("1,5+1", u"1,5+1"_s, "2,5 (floating number)", "2.5 (floating number)");
    // A literal accepts both "." and "," as decimal separator whatever the locale. A text under
    // arithmetic is read in the current locale instead, so '1,5' * 2 gives 3 in Russian and an
    // error in English.
    row("1.5+1", u"1.5+1"_s, "2,5 (floating number)", "2.5 (floating number)");
    row(".5 leading separator", u".5"_s, "0,5 (floating number)", "0.5 (floating number)");
    both("exponent", u"1e3"_s, "1000 (floating number)");
    // The result prints in its shortest form, 0.3, rather than showing the binary error of
    // 0.1+0.2.
    row("0.1+0.2 shortest form", u"0.1+0.2"_s, "0,3 (floating number)", "0.3 (floating number)");
    row("number text under arithmetic", u"'1,5' * 2"_s, "3 (floating number)", "error");

    // Booleans.
    both("TRUE", u"TRUE"_s, "True (Boolean)");
    both("true", u"true"_s, "True (Boolean)");
    both("True", u"True"_s, "True (Boolean)");
    both("FALSE", u"FALSE"_s, "False (Boolean)");

    // Empty expressions, stray characters, several values.
    both("empty", QString(), "0 (integer)");
    // An empty or blank expression gives integer 0. A semicolon ends the scan, but inside a name
    // it is an ordinary character: "a;b" is one unknown name and so gives Null.
    both("blank", u"   "_s, "0 (integer)");
    both("1 ;2 ignores the rest", u"1 ;2"_s, "1 (floating number)");
    both("semicolon inside a name is ordinary", u"a;b"_s, "Null");
    both("stray ) ignored", u")1"_s, "1 (floating number)");
    both("stray ] ignored", u"]1"_s, "1 (floating number)");
    // Operands with no operator between them are all kept pending and the first one is the result.
    // Up to 32 pending values are allowed; 33 raise an error.
    both("1 2 gives the first", u"1 2"_s, "1 (floating number)");
    both("names: the first", u"a b c"_s, "A (text)");
    both("32 pending values fit", QString(u"1 "_s.repeated(32)), "1 (floating number)");
    both("bracketed name", u"[a]"_s, "A (text)");
    // A name followed by a blank and a parenthesis is a plain name, not a call. In "a (1)" the
    // parenthesised 1 is a second pending value, so a's text wins.
    both("foo (1): plain name", u"foo (1)"_s, "Null");
    both("a (1): plain name then operand", u"a (1)"_s, "A (text)");
    // n supplies the integer 5, yet multiplying gives a floating number. A Null operand under
    // arithmetic gives Null rather than an error.
    both("name value as integer", u"n * 2"_s, "10 (floating number)");
    both("Null under arithmetic", u"nothing * 2"_s, "Null");

    // COPY.
    both("COPY('abcdef', 2, 3)", u"COPY('abcdef', 2, 3)"_s, "bcd (text)");
    // COPY(text, start, count) counts characters from 1, so a Cyrillic letter and a surrogate-pair
    // emoji each count once. A count past the end or a negative count takes the rest. A start of
    // 0, a start past the end, a count of 0 or missing arguments (taken as 0) give empty text.
    both("COPY counts Cyrillic letters", u"COPY('Привет', 2, 3)"_s, "рив (text)");
    both("COPY counts a 4-byte character once", u"COPY('a😀b', 2, 1)"_s, "😀 (text)");
    both("COPY past the end takes the rest", u"COPY('Привет', 4, 100)"_s, "вет (text)");
    both("COPY negative count takes the rest", u"COPY('abcdef', 5, -1)"_s, "ef (text)");
    both("COPY count 0", u"COPY('abcdef', 2, 0)"_s, " (text)");
    both("COPY start 0", u"COPY('abcdef', 0, 2)"_s, " (text)");
    both("COPY start beyond the end", u"COPY('abc', 4, 1)"_s, " (text)");
    both("COPY missing arguments are 0", u"COPY('abc')"_s, " (text)");
    both("copy in lower case", u"copy('abc', 1, 1)"_s, "a (text)");
    // The arguments are evaluated first: 1+1 is 2 and n-2 is 3, so "bcd". A number as the first
    // argument is copied from its text, "12345".
    both("COPY with computed arguments", u"COPY('abcdef', 1+1, n-2)"_s, "bcd (text)");
    both("COPY of a number", u"COPY(12345, 2, 2)"_s, "23 (text)");
    // Commas and parentheses inside quotes do not split or end the argument list.
    both("COPY with comma inside quotes", u"COPY('a,b', 1, 3)"_s, "a,b (text)");
    both("COPY with parenthesis inside quotes", u"COPY('a)b', 1, 3)"_s, "a)b (text)");
    both("call then operator", u"COPY('ab', 1, 1) + 'c'"_s, "ac (text)");

    // IF.
    both("IF(1>2, 'a', 'b')", u"IF(1>2, 'a', 'b')"_s, "b (text)");
    // IF(cond, then, else) truncates the condition toward zero, so 0.9 counts as false and -1 as
    // true. When the condition is false and there is no else branch, the result is integer 0.
    both("IF(1, 'a')", u"IF(1, 'a')"_s, "a (text)");
    both("IF(0, 'a')", u"IF(0, 'a')"_s, "0 (integer)");
    both("IF truncates toward zero", u"IF(0.9, 'a', 'b')"_s, "b (text)");
    both("IF negative is non-zero", u"IF(-1, 'a', 'b')"_s, "a (text)");
    both("IF on text comparison", u"IF(a = 'A', 'yes', 'no')"_s, "yes (text)");
    both("nested IF", u"IF(0, 'a', IF(1, 'b', 'c'))"_s, "b (text)");

    // Dates and times in the locale's formats.
    row("STRTODATE locale short date", u"STRTODATE('05.07.2021')"_s, "05.07.2021 (date-time)",
        "error");
    // STRTODATE reads the locale's short date format. The Russian form accepts one-digit fields
    // and a two-digit year (5.7.21 is 2021); the English test locale reads "5 Jul 2021". Invalid
    // dates and times such as day 32 or hour 24 are errors in both locales.
    row("STRTODATE C short date", u"STRTODATE('5 Jul 2021')"_s, "error", "5 Jul 2021 (date-time)");
    row("STRTODATE one-digit fields", u"STRTODATE('5.7.2021')"_s, "05.07.2021 (date-time)",
        "error");
    row("STRTODATE two-digit year", u"STRTODATE('5.7.21')"_s, "05.07.2021 (date-time)", "error");
    both("STRTODATE invalid day", u"STRTODATE('32.07.2021')"_s, "error");
    both("STRTOTIME", u"STRTOTIME('09:30')"_s, "09:30:00 (date-time)");
    both("STRTOTIME with seconds", u"STRTOTIME('23:59:58')"_s, "23:59:58 (date-time)");
    both("STRTOTIME invalid hour", u"STRTOTIME('24:00')"_s, "error");
    // A date-time under arithmetic becomes a number of days, so noon is 0.5.
    row("date-time as day number", u"STRTOTIME('12:00') + 0"_s, "0,5 (floating number)",
        "0.5 (floating number)");
}

// Each expression runs twice on the same parser, once per locale; cleanup restores the Russian
// default afterwards.
void TestExprPars::evaluate()
{
    QFETCH(QString, expression);
    QFETCH(QString, russian);
    QFETCH(QString, english);

    TExprParser parser;
    installNames(parser);
    QLocale::setDefault(test::RussianLocale());
    QCOMPARE(describe(parser, expression), russian);
    QLocale::setDefault(test::EnglishLocale());
    QCOMPARE(describe(parser, expression), english);
}

void TestExprPars::errors_data()
{
    QTest::addColumn<QString>("expression");

    // An unclosed parenthesis or call is an error; the toPostfix rows show the "(" left over at
    // the end of the postfix.
    QTest::newRow("(1+2 open parenthesis") << u"(1+2"_s;
    QTest::newRow("((1) open parenthesis") << u"((1)"_s;
    QTest::newRow("call never closed") << u"COPY('a', 1"_s;
    // These are malformed numbers: a second separator, letters straight after digits, or 400
    // nines, which overflow.
    QTest::newRow("1.2.3") << u"1.2.3"_s;
    QTest::newRow("12abc") << u"12abc"_s;
    QTest::newRow("number overflows") << QString(QLatin1Char('9')).repeated(400);
    // IF's condition must be a number: TRUE, a text and Null are all rejected. COPY likewise needs
    // a whole-number start and a non-Null text.
    QTest::newRow("IF(TRUE, ...) text True is no number") << u"IF(TRUE, 'a', 'b')"_s;
    QTest::newRow("IF on text") << u"IF('x', 'a', 'b')"_s;
    QTest::newRow("COPY(s, 'x', 1)") << u"COPY('abc', 'x', 1)"_s;
    QTest::newRow("COPY start not whole") << u"COPY('abc', 1.5, 1)"_s;
    QTest::newRow("COPY of Null") << u"COPY(nothing, 1, 1)"_s;
    QTest::newRow("IF on Null") << u"IF(nothing, 1, 2)"_s;
    QTest::newRow("STRTODATE of text") << u"STRTODATE('soon')"_s;
    QTest::newRow("STRTOTIME of text") << u"STRTOTIME('noon')"_s;
    QTest::newRow("text under -") << u"'x' - 1"_s;
    QTest::newRow("text under *") << u"2 * 'x'"_s;
    QTest::newRow("text under MOD") << u"'x' MOD 2"_s;
    // MOD by zero is an error, unlike division, and so is a MOD operand beyond 64-bit integers.
    QTest::newRow("MOD by zero") << u"7 MOD 0"_s;
    QTest::newRow("MOD beyond 64 bits") << u"1e300 MOD 7"_s;
    // A unary sign or NOT written straight after a binary operator leaves too few values; 2*(-3)
    // works only because of its parentheses.
    QTest::newRow("2*-3 too few values") << u"2*-3"_s;
    QTest::newRow("5 - -3 too few values") << u"5 - -3"_s;
    QTest::newRow("1 AND NOT 0 too few values") << u"1 AND NOT 0"_s;
    QTest::newRow("operator alone") << u"*"_s;
    QTest::newRow("unary keyword alone") << u"NOT"_s;
    QTest::newRow("33 pending values") << QString(u"1 "_s.repeated(33));
    QTest::newRow("unclosed bracketed name") << u"[abc"_s;
    QTest::newRow("unclosed index") << u"a[1"_s;
    // A fourth argument is an error, matching OnFunctionCall's three argument slots.
    QTest::newRow("four arguments") << u"COPY('abc', 1, 1, 1)"_s;
}

// Only the exception type is checked here, not its message.
void TestExprPars::errors()
{
    QFETCH(QString, expression);
    TExprParser parser;
    installNames(parser);
    QVERIFY_THROWS_EXCEPTION(EExprError, parser.Evaluate(expression));
}

// The two unclosed-parenthesis errors carry an empty message, unlike the one a callback throws.
void TestExprPars::emptyMessageForOpenParenthesis()
{
    TExprParser parser;
    for (const QString& expression : {u"(1+2"_s, u"COPY('a', 1"_s}) {
        try {
            parser.Evaluate(expression);
            QFAIL("no error raised");
        } catch (const EExprError& e) {
            QVERIFY2(e.message().isEmpty(), qPrintable(expression));
        }
    }
}

// Each entry in calls is one callback in order: "N name" for a name lookup, "F NAME|a1|a2|a3" for
// a function call.
void TestExprPars::callbacks_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("calls");

    // The function name is upper-cased and each argument arrives as its raw text, including the
    // blank after a comma; a missing argument arrives as an empty string.
    QTest::newRow("foo(1, 2)") << u"foo(1, 2)"_s << QStringList{u"F FOO|1| 2|"_s};
    // Upper-casing touches only ASCII letters, so the Cyrillic letter in the middle keeps its
    // case.
    QTest::newRow("name upper-cased in ASCII only")
        << u"fоo()"_s << QStringList{u"F FоO|||"_s}; // the middle letter is Cyrillic
    // An indexed name becomes a GETARRAY call that receives the name and the index text.
    QTest::newRow("a[1] is GETARRAY") << u"a[1]"_s << QStringList{u"F GETARRAY|a| 1|"_s};
    // A bracketed name keeps its inner blank, and a plain name loses its leading blanks but keeps
    // its case.
    QTest::newRow("[a b] keeps its blank") << u"[a b]"_s << QStringList{u"N a b"_s};
    QTest::newRow("%dname") << u"%dname"_s << QStringList{u"N %dname"_s};
    QTest::newRow("foo (1) is a name") << u"foo (1)"_s << QStringList{u"N foo"_s};
    QTest::newRow("leading blanks dropped, case kept")
        << u"   MixedCase"_s << QStringList{u"N MixedCase"_s};
    // A double-quoted name keeps its quotes and the delimiters inside. An unclosed one runs to the
    // end, and the row shows a trailing blank added.
    QTest::newRow("double quotes keep delimiters")
        << u"\"a b+c\""_s << QStringList{u"N \"a b+c\""_s};
    QTest::newRow("unclosed double quote runs to the end")
        << u"\"a b"_s << QStringList{u"N \"a b "_s};
    QTest::newRow("operands in order")
        << u"x + y * z"_s << QStringList{u"N x"_s, u"N y"_s, u"N z"_s};
    // COPY evaluates its start, then its count, then its text. IF evaluates only the branch it
    // chooses, so x is never looked up.
    QTest::newRow("COPY evaluates start, count, then text")
        << u"COPY(t, s, c)"_s << QStringList{u"N s"_s, u"N c"_s, u"N t"_s};
    QTest::newRow("IF evaluates only the chosen branch")
        << u"IF(0, x, y)"_s << QStringList{u"N y"_s};
    // The parenthesised pair stays whole as the second argument " (1,2)", and the first keeps its
    // quotes.
    QTest::newRow("quotes and parentheses protect commas")
        << u"bar('a,b', (1,2), x)"_s << QStringList{u"F BAR|'a,b'| (1,2)| x"_s};
}

// Every callback is logged, and any evaluation error is swallowed, because only the order of calls
// is compared.
void TestExprPars::callbacks()
{
    QFETCH(QString, expression);
    QFETCH(QStringList, calls);

    TExprParser parser;
    QStringList log;
    parser.OnNameValue = [&log](const QString& name, QVariant& value) {
        QVERIFY(IsNull(value));
        log << QStringLiteral("N ") + name;
        // Answering 1 gives every name a number, so expressions such as x + y * z keep going and
        // reach all their operands.
        value = qint64(1);
    };
    parser.OnFunctionCall = [&log](const QString& name, const QVariant& a1, const QVariant& a2,
                                   const QVariant& a3, QVariant& result) {
        QVERIFY(IsNull(result));
        QCOMPARE(a1.typeId(), QMetaType::QString);
        log << QStringLiteral("F ") + name + u'|' + a1.toString() + u'|' + a2.toString() + u'|' +
                   a3.toString();
    };
    try {
        parser.Evaluate(expression);
    } catch (const EExprError&) {
    }
    QCOMPARE(log, calls);
}

void TestExprPars::shortcutMatchesPostfix_data()
{
    QTest::addColumn<QString>("expression");
    // Each row is a lone name or keyword, with blanks or control characters around or inside it.
    // Percent-encoding the UTF-8 keeps the row tags printable.
    for (const QString& e :
         {u"clntnm"_s, u"  x1  "_s, u"\ra\r"_s, u"_a"_s, u"имя_1"_s, u"a1b"_s, u"NOT"_s, u" int "_s,
          u"True"_s, u"FALSE"_s, u"1x"_s, u"a\tb"_s, u"a\nb"_s, u"\x0bx"_s})
        QTest::newRow(e.toUtf8().toPercentEncoding().constData()) << e;
}

void TestExprPars::shortcutMatchesPostfix()
{
    // Evaluate answers a lone name without the postfix text; it must answer exactly as the
    // two stages do, callbacks included.
    QFETCH(QString, expression);
    QStringList log;
    TExprParser parser;
    // Answering with the name itself makes both the result and the log show which name was looked
    // up.
    parser.OnNameValue = [&log](const QString& name, QVariant& value) {
        log << name;
        value = name;
    };
    // The log is cleared before each run and appended after the result, so one comparison checks
    // the value, its kind and the callbacks made.
    const auto run = [&](const std::function<QVariant()>& evaluate) {
        log.clear();
        QString result;
        try {
            const QVariant v = evaluate();
            result = TExprParser::LenientText(v) + u'/' + TExprParser::KindName(v);
        } catch (const EExprError&) {
            result = u"error"_s;
        }
        return QStringList{result} + log;
    };
    QCOMPARE(run([&] { return parser.Evaluate(expression); }),
             run([&] { return parser.EvaluatePostfix(parser.ToPostfix(expression)); }));
}

// The outer sum reaches 1 + 20 + 3 = 24 only if its pending values survive the nested Evaluate.
void TestExprPars::callbackMayEvaluate()
{
    // A callback evaluating on the same parser does not disturb the evaluation around it.
    TExprParser parser;
    parser.OnNameValue = [&parser](const QString& name, QVariant& value) {
        if (name == u"inner")
            value = parser.Evaluate(u"10 * 2"_s);
    };
    QCOMPARE(parser.Evaluate(u"1 + inner + 3"_s).toDouble(), 24.0);
}

void TestExprPars::callbackErrorPropagates()
{
    TExprParser parser;
    // An EExprError thrown in a callback reaches the caller of Evaluate.
    parser.OnNameValue = [](const QString&, QVariant&) { throw EExprError(u"boom"_s); };
    QVERIFY_THROWS_EXCEPTION(EExprError, parser.Evaluate(u"1 + x"_s));
    // The parser is usable afterwards.
    parser.OnNameValue = nullptr;
    QCOMPARE(parser.Evaluate(u"1 + 1"_s).toDouble(), 2.0);
}

void TestExprPars::recursiveCallbackIsBounded_data()
{
    QTest::addColumn<QString>("expression");
    QTest::newRow("lone name") << u"x"_s;
    QTest::newRow("name in an expression") << u"x + 1"_s;
    QTest::newRow("function") << u"f(1)"_s;
}

// Every form of expression must end in EExprError, whether the recursion comes through a lone
// name, a name inside an expression or a function call.
void TestExprPars::recursiveCallbackIsBounded()
{
    // A callback that evaluates its own expression again ends in an evaluation error, not
    // in an overflow of the call stack.
    QFETCH(QString, expression);
    TExprParser parser;
    parser.OnNameValue = [&](const QString&, QVariant& value) {
        value = parser.Evaluate(expression);
    };
    parser.OnFunctionCall = [&](const QString&, const QVariant&, const QVariant&, const QVariant&,
                                QVariant& result) { result = parser.Evaluate(expression); };
    QVERIFY_THROWS_EXCEPTION(EExprError, parser.Evaluate(expression));
}

void TestExprPars::toPostfix_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("postfix");

    // Operators written with more than one character, the keywords and the unary signs appear in
    // the postfix as single characters with these small code points; one-character binary
    // operators appear as written.
    const auto code = [](int c) { return QString(QChar(char16_t(c))); };
    QTest::newRow("levels") << u"2+3*4"_s << u"2 3 4 *+"_s;
    // Operands end with a blank and operators do not, so "10 ", "2 ", "-", "3 ", "-" join into "10
    // 2 -3 -".
    QTest::newRow("left to right") << u"10-2-3"_s << u"10 2 -3 -"_s;
    QTest::newRow("unary minus") << u"-5+2"_s << u"5 "_s + code(9) + u"2 +"_s;
    QTest::newRow("unary plus") << u"+5"_s << u"5 "_s + code(10);
    QTest::newRow("two-character operators")
        << u"a>=b<=c<>d"_s << u"a b "_s + code(1) + u"c "_s + code(2) + u"d "_s + code(3);
    QTest::newRow("keywords") << u"NOT a AND b"_s << u"a "_s + code(12) + u"b "_s + code(5);
    QTest::newRow("INT keeps its parenthesis") << u"INT(7.9)"_s << u"7.9 "_s + code(6);
    // A call is copied whole as written, with no blank after it, and evaluated later.
    QTest::newRow("call written whole") << u"foo(1, 2)+1"_s << u"foo(1, 2)1 +"_s;
    QTest::newRow("quoted text as written") << u"'it''s'"_s << u"'it''s' "_s;
    QTest::newRow("bracketed name") << u"[a b]"_s << u"[a b] "_s;
    QTest::newRow("indexed name") << u"a[1]"_s << u"a[1] "_s;
    QTest::newRow("semicolon ends the scan") << u"1 ;2"_s << u"1 "_s;
    // The unmatched "(" is left at the end of the postfix.
    QTest::newRow("open parenthesis stays") << u"(1+2"_s << u"1 2 +("_s;
    QTest::newRow("blanks optional") << u"a+ b"_s << u"a b +"_s;
}

void TestExprPars::toPostfix()
{
    QFETCH(QString, expression);
    QFETCH(QString, postfix);
    TExprParser parser;
    QCOMPARE(parser.ToPostfix(expression), postfix);
}

// start is both input and output; end receives the index of the closing bracket, or of the last
// character scanned.
void TestExprPars::findBracketed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("inner");
    QTest::addColumn<int>("newStart");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("closed");

    // Starting at the "[" at index 1, the inner text is "ab" and end is 4, the index of "]".
    QTest::newRow("simple") << u"x[ab]y"_s << 1 << u"ab"_s << 1 << 4 << true;
    QTest::newRow("nested") << u"[a[b]c]"_s << 0 << u"a[b]c"_s << 0 << 6 << true;
    QTest::newRow("single quotes hide brackets")
        << u"['[' + x]"_s << 0 << u"'[' + x"_s << 0 << 8 << true;
    QTest::newRow("double quotes hide brackets")
        << u"[\"]\"]"_s << 0 << u"\"]\""_s << 0 << 4 << true;
    QTest::newRow("single quote inside double quotes")
        << u"[\"'\"]x"_s << 0 << u"\"'\""_s << 0 << 4 << true;
    // When there is no bracket at start, the result is empty, end equals start and closed is
    // false.
    QTest::newRow("no bracket at start") << u"ab[c]"_s << 0 << QString() << 0 << 0 << false;
    // An unclosed bracket stops at the last index, 2, and returns the characters between the
    // bracket and that index.
    QTest::newRow("unclosed stops at the end") << u"[ab"_s << 0 << u"a"_s << 0 << 2 << false;
    QTest::newRow("unclosed quote stops at the end")
        << u"['ab]"_s << 0 << u"'ab"_s << 0 << 4 << false;
    QTest::newRow("bracket is the last character") << u"ab["_s << 2 << QString() << 2 << 2 << false;
    QTest::newRow("empty text") << QString() << 0 << QString() << 0 << 0 << false;
    // A start past the text comes back unchanged and is also written to end.
    QTest::newRow("start beyond the text") << u"ab"_s << 5 << QString() << 5 << 5 << false;
}

void TestExprPars::findBracketed()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(QString, inner);
    QFETCH(int, newStart);
    QFETCH(int, end);
    QFETCH(bool, closed);

    // e starts at -1 and isClosed at the opposite of the expected value, so the checks below prove
    // that FindBracketed writes both.
    qsizetype s = start;
    qsizetype e = -1;
    bool isClosed = !closed;
    QCOMPARE(TExprParser::FindBracketed(text, s, e, &isClosed), inner);
    QCOMPARE(s, qsizetype(newStart));
    QCOMPARE(e, qsizetype(end));
    QCOMPARE(isClosed, closed);
}

void TestExprPars::longAndDeepInput_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("result");

    // 100000 additions give 100001, and a 200000-letter text compares unequal to an empty one.
    QTest::newRow("long sum") << QString(u"1+"_s.repeated(100000) + u"1"_s)
                              << u"100001 (floating number)"_s;
    QTest::newRow("long text") << QString(u"'"_s + QString(200000, u'я') + u"' = ''"_s)
                               << u"0 (integer)"_s;
    QTest::newRow("deep parentheses")
        << QString(QString(50000, u'(') + u"7"_s + QString(50000, u')'))
        << u"7 (floating number)"_s;
    // No callbacks are installed in this test, so the name inside comes out Null.
    QTest::newRow("deep bracketed name")
        << QString(QString(50000, u'[') + u"a"_s + QString(50000, u']')) << u"Null"_s;
    // Nesting to MaxDepth - 1 still evaluates; 20000 nested IFs or 5000 nested COPYs end in an
    // error.
    QTest::newRow("nested calls within the limit")
        << nested(u"IF(1, %1, 0)"_s, u"'x'"_s, TExprParser::MaxDepth - 1) << u"x (text)"_s;
    QTest::newRow("nested calls beyond the limit")
        << nested(u"IF(1, %1, 0)"_s, u"'x'"_s, 20000) << u"error"_s;
    QTest::newRow("nested COPY beyond the limit")
        << nested(u"COPY(%1, 1, 1)"_s, u"'x'"_s, 5000) << u"error"_s;
    // 100000 open parentheses with no close, or 100000 unary minuses in a row, are errors.
    QTest::newRow("many open parentheses") << QString(QString(100000, u'(') + u"1"_s) << u"error"_s;
    QTest::newRow("many unary operators") << QString(QString(100000, u'-') + u"1"_s) << u"error"_s;
}

void TestExprPars::longAndDeepInput()
{
    QFETCH(QString, expression);
    QFETCH(QString, result);
    TExprParser parser;
    QCOMPARE(describe(parser, expression), result);
}

VISTEMAR_TEST_MAIN(TestExprPars, QCoreApplication)
#include "tst_exprpars.moc"
