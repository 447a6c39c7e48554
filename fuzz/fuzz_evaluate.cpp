// libFuzzer target: evaluation of arbitrary expression texts, and of arbitrary texts taken
// as postfix texts, with callbacks that return every kind of value and one that evaluates
// on the same parser. Only EExprError may leave the parser, and Evaluate must agree with
// its two stages.

#include "core/DateTime.h"
#include "core/ExprPars.h"

#include <QLocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

using namespace vistemar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the locale; the rest is the text.
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    QLocale::setDefault((data[0] & 1) != 0 ? russian : QLocale::c());
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TExprParser parser;
    parser.OnNameValue = [](const QString& name, QVariant& value) {
        switch (name.size() % 7) {
        case 0:
            break; // Null
        case 1:
            value = qint64(name.size()) - 3;
            break;
        case 2:
            value = double(name.size()) / 4.0;
            break;
        case 3:
            value = name.size() % 2 == 0;
            break;
        case 4:
            value = name;
            break;
        case 5:
            value = MakeDateTime(QDate(2021, 7, 5), QTime(9, 30));
            break;
        default:
            value = QStringLiteral("12,5");
            break;
        }
    };
    parser.OnFunctionCall = [&parser](const QString& name, const QVariant& a1, const QVariant& a2,
                                      const QVariant&, QVariant& result) {
        if (name == u"EVAL")
            result = parser.Evaluate(a1.toString());
        else
            result = a2;
    };

    // Evaluate must answer exactly as its two stages do (it has a shortcut for lone names).
    const auto outcome = [](const std::function<QVariant()>& evaluate) {
        try {
            const QVariant value = evaluate();
            return TExprParser::KindName(value) + QLatin1Char('/') +
                   TExprParser::LenientText(value);
        } catch (const EExprError&) {
            return QStringLiteral("error");
        }
    };
    if (outcome([&] { return parser.Evaluate(text); }) !=
        outcome([&] { return parser.EvaluatePostfix(parser.ToPostfix(text)); }))
        std::abort();
    try {
        (void)parser.EvaluatePostfix(text);
    } catch (const EExprError&) {
    }
    try {
        (void)parser.ToPostfix(text);
    } catch (const EExprError&) {
    }
    return 0;
}
