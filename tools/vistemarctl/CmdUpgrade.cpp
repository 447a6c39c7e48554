#include "Commands.h"
#include "core/AppFiles.h"
#include "core/Exceptions.h"
#include "data/Connection.h"
#include "data/SchemaUpgrade.h"
#include "data/frm_DM.h"

#include <QFileInfo>

namespace vistemar::ctl {

// upgrade [FILE]: brings a database to the schema of this program, as the program does at
// its start: the SQLite file FILE, or without it the workstation's database (the file of
// VISTEMAR_DB or beside the program, or the server of the workstation file's section "DB").
// A database newer than this program is refused and left as it is.
int CmdUpgrade(const QStringList& args, TCommandIo io)
{
    if (args.size() > 1 || (!args.isEmpty() && args.first().startsWith(QLatin1String("--")))) {
        io.err << "usage: vistemarctl upgrade [FILE]\n";
        return 2;
    }
    try {
        SchemaUpgrade::TUpgradeResult result;
        QString name;
        if (!args.isEmpty()) {
            TConnection file;
            file.ConnectSQLite(QFileInfo(args.first()).absoluteFilePath());
            name = file.DatabaseName();
            result = SchemaUpgrade::Upgrade(file);
        } else {
            TAppFiles files = LoadTimeSetup();
            TDM dm(files);
            dm.ConnectDB();
            name = dm.DB->DatabaseName();
            result = dm.SchemaUpgradeResult();
        }
        if (result.to == 0) {
            io.err << "vistemarctl upgrade: " << name
                   << " holds no tables of the program (vistemarctl init makes them)\n";
            return 1;
        }
        if (result.Changed())
            io.out << "upgraded " << name << " from schema version " << result.from << " to "
                   << result.to << '\n';
        else
            io.out << name << " is at schema version " << result.to << ", nothing to do\n";
    } catch (const Exception& e) {
        io.err << "vistemarctl upgrade: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace vistemar::ctl
