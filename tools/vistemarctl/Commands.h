#pragma once

#include <QStringList>
#include <QTextStream>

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
int CmdDbPassword(const QStringList& args, TCommandIo io);
// init --server: called by CmdInit.
int CmdInitServer(bool demo, TCommandIo io);
int CmdSendmail(const QStringList& args, TCommandIo io);
int CmdQueue(const QStringList& args, TCommandIo io);
// Needs a QGuiApplication (fonts), on the offscreen platform.
int CmdPrint(const QStringList& args, TCommandIo io);

} // namespace vistemar::ctl
