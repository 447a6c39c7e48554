// vistemarctl: the administration tool of Vistemar. The program itself takes no command
// line and creates nothing; installing a database, previewing templates, testing a mail
// set-up, sending the queue and printing a day without a desktop are done here.

#include "Commands.h"

#include <QGuiApplication>
#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace vistemar::ctl;

// Prints "vistemarctl COMMAND: WHAT" and then the usage text unchanged, so the usage text supplies
// its own trailing newline; the return value is meant to be passed straight back as the exit code.
int vistemar::ctl::CommandUsageError(TCommandIo io, const char* command, const QString& what,
                                     const char* usage)
{
    io.err << "vistemarctl " << command << ": " << what << '\n' << usage;
    return 2;
}

namespace {

// One row of the dispatch table: the name matched against the first argument, the function that
// runs the command, and its lines in the general usage.
struct TCommand
{
    const char* name;
    int (*run)(const QStringList&, TCommandIo);
    const char* usage;
    const char* (*help)(); // the command's own help text; nullptr: its usage lines
};

// The order here is the order of the command list in printUsage, and findCommand takes the first
// row whose name matches. A usage text has no trailing newline and indents its own continuation
// lines, since printUsage adds the two leading spaces and the newline once per command.
const TCommand kCommands[] = {
    {"init", CmdInit,
     "init [--demo] [--force] [FILE]   create a database with the four tables\n"
     "  init --server [--demo]           create them on an empty PostgreSQL database (the\n"
     "                                   server of the workstation file's section [DB], or\n"
     "                                   of PGHOST, PGPORT, PGDATABASE, PGUSER, PGPASSWORD)",
     nullptr},
    {"copy", CmdCopy,
     "copy FILE                        copy every row of an SQLite database or a backup to\n"
     "                                   that server, keeping the keys (the server must hold\n"
     "                                   no works); the server is upgraded to this program's\n"
     "                                   schema first, the file is only read",
     nullptr},
    {"upgrade", CmdUpgrade,
     "upgrade [FILE]                   bring the database (FILE, or the workstation's SQLite\n"
     "                                   file or server) to this program's schema version",
     nullptr},
    {"backup", CmdBackup,
     "backup [--db FILE] [--keep N] [DIR]\n"
     "                                   write a consistent copy of the database while it is\n"
     "                                   in use, Vistemar-YYYY-MM-DD-HHMM.mdb in DIR (default:\n"
     "                                   the folder \"backup\" beside the database), keeping\n"
     "                                   the newest N (default 14)",
     nullptr},
    {"restore", CmdRestore,
     "restore FILE [--db FILE]         put a backup in place of the database (every program\n"
     "                                   on it closed), keeping the database as it was",
     nullptr},
    {"check", CmdCheck,
     "check [--db FILE]                check the database: its file, schema version, rows,\n"
     "                                   overlapping works, notifications of deleted works,\n"
     "                                   rows left in progress; exit 1 when something is wrong",
     nullptr},
    {"dbpassword", CmdDbPassword,
     "dbpassword                       store the server password read from standard input,\n"
     "                                   sealed for this user, in the workstation file",
     nullptr},
    {"eval", CmdEval,
     "eval [--trace] EXPR               evaluate a template expression (--trace lists the\n"
     "                                   name and function look-ups on stderr)",
     nullptr},
    {"expand", CmdExpand,
     "expand [--name N] [--tel T] [--master M] [--begin \"YYYY-MM-DD HH:MM\"]\n"
     "         [--end \"YYYY-MM-DD HH:MM\"] [FILE]\n"
     "                                   expand a template against one work",
     nullptr},
    {"sendmail", CmdSendmail,
     "sendmail --server H --port P [--user U] --from ADDR [--from-name N] --to ADDR\n"
     "         --subject S [--body-file F] [--ca-file F] [--timeout S]\n"
     "         [--tls none|ssl|starttls]\n"
     "                                   send one test message (password from\n"
     "                                   VISTEMAR_SMTP_PASSWORD)",
     SendmailHelp},
    {"print", CmdPrint,
     "print --date YYYY-MM-DD [--master NAME] [--sheets] --pdf FILE\n"
     "                                   write the day's schedule, or the masters' sheets,\n"
     "                                   as PDF (no display needed)",
     PrintHelp},
    {"queue", CmdQueue,
     "queue run [--db FILE]             send the due notifications once\n"
     "  queue serve [--db FILE]           send them every 10 minutes until SIGTERM\n"
     "  queue password                    seal the SMTP password (read from standard\n"
     "                                   input) for this user; see \"queue --help\"",
     QueueHelp},
};

// Serves both for errors (on standard error, exit 2) and for help asked for (on standard output,
// exit 0), which is why the stream is a parameter.
void printUsage(QTextStream& err)
{
    err << "usage: vistemarctl COMMAND [ARGS]\n"
           "       vistemarctl help [COMMAND]     this text, or the command's help\n"
           "       vistemarctl COMMAND --help     the command's help (also -h)\n\n"
           "commands:\n";
    for (const TCommand& c : kCommands)
        err << "  " << c.usage << '\n';
}

// A command with a help function prints that text as it stands; otherwise its usage lines get the
// prefix "usage: vistemarctl" and a closing newline.
void printHelp(QTextStream& out, const TCommand& c)
{
    if (c.help)
        out << c.help();
    else
        out << "usage: vistemarctl " << c.usage << '\n';
}

// Both spellings are recognised wherever they appear, at the front or among a command's arguments.
bool isHelp(const QString& arg)
{
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

// Exact, case-sensitive comparison over the table; nullptr for an unknown name, which callers
// report with the general usage.
const TCommand* findCommand(const QString& name)
{
    for (const TCommand& c : kCommands) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

} // namespace

// Chooses the application type, reads the command name, answers help requests and otherwise runs
// the command's function with the remaining arguments, returning its code as the exit code.
int main(int argc, char** argv)
{
    // Printing lays text out in fonts, which takes a GUI application; on the offscreen
    // platform it needs no display, whatever the environment names.
    const bool gui = argc > 1 && std::strcmp(argv[1], "print") == 0;
    // Set before the application object exists, because the platform plugin is chosen when
    // QGuiApplication is constructed; it overrides any value already in the environment.
    if (gui)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Held through the base class so the rest of main works the same for either type; only "print"
    // as the very first argument gets the GUI one, so "help print" runs on the core one.
    const std::unique_ptr<QCoreApplication> app =
        gui ? std::make_unique<QGuiApplication>(argc, argv)
            : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vistemar"));
    QLocale::setDefault(QLocale::system());

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Drops the program name, leaving the command name first.
    QStringList args = QCoreApplication::arguments().mid(1);
    // Having no arguments at all is a usage error: the list goes to standard error with exit 2.
    if (args.isEmpty()) {
        printUsage(err);
        return 2;
    }
    // "help", "help COMMAND", "--help", "-h", and "COMMAND ... --help" (or -h): the help
    // asked for, on standard output, and success.
    const bool helpCommand = args.first() == QLatin1String("help");
    if (helpCommand || isHelp(args.first())) {
        // A command is looked up only for "help COMMAND"; "--help print" still prints the general
        // list.
        const TCommand* c = helpCommand && args.size() > 1 ? findCommand(args.at(1)) : nullptr;
        // "help" followed by an unknown name is treated like an unknown command: a message, the
        // list on standard error, exit 2.
        if (helpCommand && args.size() > 1 && !c) {
            err << "vistemarctl: unknown command \"" << args.at(1) << "\"\n";
            printUsage(err);
            return 2;
        }
        if (c)
            printHelp(out, *c);
        else
            printUsage(out);
        return 0;
    }
    // Removes the name so the command receives only its own arguments.
    const QString name = args.takeFirst();
    const TCommand* c = findCommand(name);
    if (!c) {
        err << "vistemarctl: unknown command \"" << name << "\"\n";
        printUsage(err);
        return 2;
    }
    // A --help or -h anywhere after the name shows the command's help and runs nothing, even where
    // it would otherwise be an option's value, as in sendmail --subject -h.
    if (std::any_of(args.cbegin(), args.cend(), isHelp)) {
        printHelp(out, *c);
        return 0;
    }
    TCommandIo io{out, err};
    const int rc = c->run(args, io);
    // Both streams are flushed before main returns the command's code, so buffered text is written
    // even when the command returned early.
    out.flush();
    err.flush();
    return rc;
}
