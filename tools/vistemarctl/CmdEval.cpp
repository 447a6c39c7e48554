#include "Commands.h"
#include "core/ExprPars.h"
#include "core/Value.h"

namespace vistemar::ctl {

namespace {

QString quoted(const QVariant& text)
{
    return QLatin1Char('"') + text.toString() + QLatin1Char('"');
}

} // namespace

// eval [--trace] EXPR: prints "VALUE (KIND)", or "Null"; with --trace every callback call
// is listed on stderr (names resolve to Null, functions that are not built in to Null).
int CmdEval(const QStringList& args, TCommandIo io)
{
    QStringList rest = args;
    const bool trace = !rest.isEmpty() && rest.first() == QLatin1String("--trace");
    if (trace)
        rest.removeFirst();
    if (rest.size() != 1) {
        io.err << "usage: vistemarctl eval [--trace] EXPR\n";
        return 2;
    }

    TExprParser parser;
    if (trace) {
        parser.OnNameValue = [&io](const QString& name, QVariant&) {
            io.err << "OnNameValue(" << quoted(name) << ")\n";
        };
        parser.OnFunctionCall = [&io](const QString& name, const QVariant& a1, const QVariant& a2,
                                      const QVariant& a3, QVariant&) {
            io.err << "OnFunctionCall(" << quoted(name) << ", " << quoted(a1) << ", " << quoted(a2)
                   << ", " << quoted(a3) << ")\n";
        };
    }
    try {
        const QVariant value = parser.Evaluate(rest.first());
        if (IsNull(value))
            io.out << "Null\n";
        else
            io.out << TExprParser::LenientText(value) << " (" << TExprParser::KindName(value)
                   << ")\n";
        return 0;
    } catch (const EExprError& e) {
        io.err << "error: "
               << (e.message().isEmpty() ? QStringLiteral("(no message)") : e.message()) << '\n';
        return 1;
    }
}

} // namespace vistemar::ctl
