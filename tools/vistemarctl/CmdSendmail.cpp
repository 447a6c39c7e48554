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

constexpr double kMaxTimeoutSeconds = 3600;

const char* const kUsage =
    "usage: vistemarctl sendmail --server H --port P [--user U] --from ADDR [--from-name N]\n"
    "                            --to ADDR --subject S [--body-file F] [--ca-file F]\n"
    "                            [--timeout S]\n"
    "The password is taken from the environment variable VISTEMAR_SMTP_PASSWORD.\n"
    "An option given as an empty text is passed on empty. Prints the result code and its\n"
    "meaning; exits 0 when the server accepted the message, 10 plus the result code when\n"
    "not, and 2 on a usage error.\n";

int UsageError(TCommandIo io, const QString& what)
{
    io.err << "vistemarctl sendmail: " << what << '\n' << kUsage;
    return 2;
}

} // namespace

const char* SendmailHelp()
{
    return kUsage;
}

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

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({server, port, user, from, fromName, to, subject, bodyFile, caFile, timeout});
    if (!parser.parse(QStringList{QStringLiteral("sendmail")} + args))
        return UsageError(io, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return UsageError(io, QStringLiteral("unexpected argument (arguments are options only)"));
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
        body = QString::fromUtf8(file.readAll());
    }

    TNtfMailOptions options;
    options.CaFile = parser.value(caFile);
    if (parser.isSet(timeout)) {
        bool ok = false;
        const double seconds = parser.value(timeout).toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > kMaxTimeoutSeconds)
            return UsageError(io, QStringLiteral("--timeout takes seconds, more than 0 and at "
                                                 "most %1")
                                      .arg(kMaxTimeoutSeconds));
        options.TimeoutMs = std::max(1, int(seconds * 1000));
    }

    const QString password = QString::fromUtf8(qgetenv("VISTEMAR_SMTP_PASSWORD"));
    const int result = SendNtfMail(parser.value(from), parser.value(to), parser.value(user),
                                   password, parser.value(server), parser.value(port),
                                   parser.value(fromName), parser.value(subject), body, options);
    io.out << "result " << result << ": " << NtfMailResultText(result) << '\n';
    return result == nmrSent ? 0 : 10 + result;
}

} // namespace vistemar::ctl
