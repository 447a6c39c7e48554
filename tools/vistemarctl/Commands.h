#pragma once

#include <QStringList>
#include <QTextStream>

namespace vistemar {
class TConnection;
}

// Sub-commands of the administration tool. Each takes the arguments after its own name
// and returns the process exit code; it writes results to out and complaints to err.
namespace vistemar::ctl {

struct TCommandIo
{
    QTextStream& out;
    QTextStream& err;
};

int CmdInit(const QStringList& args, TCommandIo io);
int CmdEval(const QStringList& args, TCommandIo io);
int CmdExpand(const QStringList& args, TCommandIo io);
int CmdCopy(const QStringList& args, TCommandIo io);
int CmdUpgrade(const QStringList& args, TCommandIo io);
int CmdBackup(const QStringList& args, TCommandIo io);
int CmdRestore(const QStringList& args, TCommandIo io);
int CmdCheck(const QStringList& args, TCommandIo io);
int CmdDbPassword(const QStringList& args, TCommandIo io);
// init --server: called by CmdInit.
int CmdInitServer(bool demo, TCommandIo io);
int CmdSendmail(const QStringList& args, TCommandIo io);
int CmdQueue(const QStringList& args, TCommandIo io);
// Needs a QGuiApplication (fonts), on the offscreen platform.
int CmdPrint(const QStringList& args, TCommandIo io);
// The help texts of the commands that have more to say than their usage lines.
const char* SendmailHelp();
const char* QueueHelp();
const char* PrintHelp();

// A command's refusal of its arguments: "vistemarctl COMMAND: WHAT" and the command's usage on
// standard error; returns the usage exit code 2.
int CommandUsageError(TCommandIo io, const char* command, const QString& what, const char* usage);

// The first of the program's tables that the database lacks, or an empty text.
QString MissingTable(TConnection& connection);
// The refusal of a database that lacks the program's tables, in those words; `name` names
// it as the user knows it (the file).
QString NotVistemarDatabase(const QString& name, const QString& missingTable);

} // namespace vistemar::ctl
