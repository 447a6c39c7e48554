// vistemarctl sendmail: sends one message exactly as the program sends a notification,
// so that an administrator can try a mail set-up. The password comes only from the
// environment (VISTEMAR_SMTP_PASSWORD), never from the command line, and is never
// printed.

#include "Commands.h"
#include "mail/NtfMail.h"

#include <QCommandLineParser>
#include <QFile>

namespace vistemar::ctl {

namespace {

// Upper bound for --timeout in seconds; at 3600 the conversion to milliseconds gives 3,600,000,
// well inside an int.
constexpr double kMaxTimeoutSeconds = 3600;

// Full help for the command, shown both after a usage error and by SendmailHelp; the exit codes it
// states are the ones CmdSendmail's last line computes.
const char* const kUsage =
    "usage: vistemarctl sendmail --server H --port P [--user U] --from ADDR [--from-name N]\n"
    "                            --to ADDR --subject S [--body-file F] [--ca-file F]\n"
    "                            [--timeout S] [--tls none|ssl|starttls]\n"
    "The password is taken from the environment variable VISTEMAR_SMTP_PASSWORD; it is sent\n"
    "over an unencrypted connection only to a server on this computer (result 9).\n"
    "--tls: none (plain), ssl (TLS from the first byte) or starttls (STARTTLS before\n"
    "anything else; result 10 when the server does not offer it); without it port 25 is\n"
    "plain and any other port ssl.\n"
    "An option given as an empty text is passed on empty. Prints the result code, its\n"
    "meaning and the stage that failed; exits 0 when the server accepted the message, 10\n"
    "plus the result code when not, and 2 on a usage error.\n";

// Puts the command name before the complaint and appends kUsage; the result is always exit code 2.
int UsageError(TCommandIo io, const QString& what)
{
    return CommandUsageError(io, "sendmail", what, kUsage);
}

} // namespace

const char* SendmailHelp()
{
    return kUsage;
}

// Parses the options, reads the body file and checks the timeout and TLS mode, each failure ending
// in exit 2 before any connection is tried; only then hands everything to SendNtfMail and turns
// its result into one line of text and an exit code.
int CmdSendmail(const QStringList& args, TCommandIo io)
{
    const QCommandLineOption server(QStringLiteral("server"), {}, QStringLiteral("H"));
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("P"));
    const QCommandLineOption user(QStringLiteral("user"), {}, QStringLiteral("U"));
    const QCommandLineOption from(QStringLiteral("from"), {}, QStringLiteral("ADDR"));
    const QCommandLineOption fromName(QStringLiteral("from-name"), {}, QStringLiteral("N"));
    const QCommandLineOption to(QStringLiteral("to"), {}, QStringLiteral("ADDR"));
    const QCommandLineOption subject(QStringLiteral("subject"), {}, QStringLiteral("S"));
    const QCommandLineOption bodyFile(QStringLiteral("body-file"), {}, QStringLiteral("F"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"), {}, QStringLiteral("F"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), {}, QStringLiteral("S"));
    const QCommandLineOption tls(QStringLiteral("tls"), {}, QStringLiteral("MODE"));

    QCommandLineParser parser;
    // Lets a single dash spell a long option too, so -server H reads as --server H.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(
        {server, port, user, from, fromName, to, subject, bodyFile, caFile, timeout, tls});
    // QCommandLineParser takes the first element as the program name, so the command name is put
    // in front of the arguments.
    if (!parser.parse(QStringList{QStringLiteral("sendmail")} + args))
        return UsageError(io, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return UsageError(io, QStringLiteral("unexpected argument (arguments are options only)"));
    // Only these five must be present; isSet is true even for an empty value, so --to "" passes
    // here and reaches the mail code empty.
    for (const QCommandLineOption* required : {&server, &port, &from, &to, &subject}) {
        if (!parser.isSet(*required))
            return UsageError(io, QStringLiteral("--%1 is missing").arg(required->names().first()));
    }

    QString body;
    if (parser.isSet(bodyFile)) {
        QFile file(parser.value(bodyFile));
        if (!file.open(QIODevice::ReadOnly))
            return UsageError(io, QStringLiteral("cannot read the body file \"%1\": %2")
                                      .arg(file.fileName(), file.errorString()));
        // Read as UTF-8; without --body-file the body stays empty.
        body = QString::fromUtf8(file.readAll());
    }

    TNtfMailOptions options;
    options.CaFile = parser.value(caFile);
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        // The negated comparison also rejects NaN, for which every comparison is false; infinity
        // exceeds the bound.
        if (!ok || !(seconds > 0) || seconds > kMaxTimeoutSeconds)
            return UsageError(io, QStringLiteral("--timeout takes seconds, more than 0 and at "
                                                 "most %1")
                                      .arg(kMaxTimeoutSeconds));
        // Fractions are cut down to whole milliseconds, with 1 as the floor: 2.5 gives 2500, while
        // 0.0004 gives 0.4, truncated to 0 and raised to 1. Without --timeout the default of
        // TNtfMailOptions stays.
        options.TimeoutMs = std::max(1, int(seconds * 1000));
    }

    if (parser.isSet(tls)) {
        options.Tls = SmtpTlsFromText(parser.value(tls));
        // A result of ByPort counts as an unknown text, so choosing the mode by port is left to
        // omitting --tls.
        if (options.Tls == TSmtpTls::ByPort)
            return UsageError(io, QStringLiteral("--tls takes none, ssl or starttls"));
    }

    // An unset variable gives an empty password.
    const QString password = QString::fromUtf8(qgetenv("VISTEMAR_SMTP_PASSWORD"));
    TNtfMailReport report;
    const int result = SendNtfMail(
        parser.value(from), parser.value(to), parser.value(user), password, parser.value(server),
        parser.value(port), parser.value(fromName), parser.value(subject), body, options, &report);
    io.out << "result " << result << ": " << NtfMailReportText(result, report) << '\n';
    // Success maps to 0 and any other result to 10 plus its code; for example, result 3 exits 13.
    return result == nmrSent ? 0 : 10 + result;
}

} // namespace vistemar::ctl
