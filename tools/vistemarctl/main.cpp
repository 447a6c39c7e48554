// vistemarctl: the administration tool of Vistemar. The program itself takes no command
// line and creates nothing; installing a database, previewing templates, testing a mail
// set-up, sending the queue and printing a day without a desktop are done here.

#include "Commands.h"

#include <QGuiApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace vistemar::ctl;

namespace {

struct TCommand
{
    const char* name;
    int (*run)(const QStringList&, TCommandIo);
    const char* usage;
};

const TCommand kCommands[] = {
    {"init", CmdInit,
     "init [--demo] [--force] [FILE]   create a database with the four tables\n"
     "  init --server [--demo]           create them on an empty PostgreSQL database (the\n"
     "                                   server of the workstation file's section [DB], or\n"
     "                                   of PGHOST, PGPORT, PGDATABASE, PGUSER, PGPASSWORD)"},
    {"copy", CmdCopy,
     "copy FILE                        copy every row of an SQLite database to that server,\n"
     "                                   keeping the keys (the server must hold no works)"},
    {"dbpassword", CmdDbPassword,
     "dbpassword                       store the server password read from standard input,\n"
     "                                   sealed for this user, in the workstation file"},
    {"eval", CmdEval,
     "eval [--trace] EXPR               evaluate a template expression (--trace lists the\n"
     "                                   name and function look-ups on stderr)"},
    {"expand", CmdExpand,
     "expand [--name N] [--tel T] [--begin \"YYYY-MM-DD HH:MM\"] [FILE]\n"
     "                                   expand a template against one work"},
    {"sendmail", CmdSendmail,
     "sendmail --server H --port P [--user U] --from ADDR [--from-name N] --to ADDR\n"
     "         --subject S [--body-file F] [--ca-file F] [--timeout S]\n"
     "                                   send one test message (password from\n"
     "                                   VISTEMAR_SMTP_PASSWORD)"},
    {"print", CmdPrint,
     "print --date YYYY-MM-DD [--master NAME] [--sheets] --pdf FILE\n"
     "                                   write the day's schedule, or the masters' sheets,\n"
     "                                   as PDF (no display needed)"},
    {"queue", CmdQueue,
     "queue run [--db FILE]             send the due notifications once\n"
     "  queue serve [--db FILE]           send them every NtfInterval until SIGTERM\n"
     "  queue password                    seal the SMTP password (read from standard\n"
     "                                   input) for this user; see \"queue --help\""},
};

void printUsage(QTextStream& err)
{
    err << "usage: vistemarctl COMMAND [ARGS]\n\ncommands:\n";
    for (const TCommand& c : kCommands)
        err << "  " << c.usage << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    // Printing lays text out in fonts, which takes a GUI application; on the offscreen
    // platform it needs no display, whatever the environment names.
    const bool gui = argc > 1 && std::strcmp(argv[1], "print") == 0;
    if (gui)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        gui ? std::make_unique<QGuiApplication>(argc, argv)
            : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vistemar"));
    QLocale::setDefault(QLocale::system());

    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") ||
        args.first() == QLatin1String("-h")) {
        printUsage(args.isEmpty() ? err : out);
        return args.isEmpty() ? 2 : 0;
    }
    const QString name = args.takeFirst();
    for (const TCommand& c : kCommands) {
        if (name == QLatin1String(c.name)) {
            TCommandIo io{out, err};
            const int rc = c.run(args, io);
            out.flush();
            err.flush();
            return rc;
        }
    }
    err << "vistemarctl: unknown command \"" << name << "\"\n";
    printUsage(err);
    return 2;
}
