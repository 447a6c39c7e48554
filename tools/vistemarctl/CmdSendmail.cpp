#include "Commands.h"

namespace vistemar::ctl {

int CmdSendmail(const QStringList& /*args*/, TCommandIo io)
{
    io.err << "vistemarctl: this command is not available yet\n";
    return 2;
}

} // namespace vistemar::ctl
