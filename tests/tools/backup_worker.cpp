// A workstation beside a backup or a restore, as a process of its own on the workstation's
// database (found as the program finds it: VISTEMAR_DB, or the section "DB" of the
// workstation file). Connects through the data module, prints "ready", then until the file
// STOPFILE appears:
//   write  stores one master after another, each in a transaction of its own, and prints
//          the key of each as soon as it is committed;
//   hold   only keeps the database open, as an idle program does.
//
// Usage: backup_worker write|hold STOPFILE

#include "core/AppFiles.h"
#include "data/Connection.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <cstdio>

using namespace vistemar;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 ||
        (args.at(1) != QLatin1String("write") && args.at(1) != QLatin1String("hold"))) {
        std::fprintf(stderr, "usage: backup_worker write|hold STOPFILE\n");
        return 2;
    }
    const bool write = args.at(1) == QLatin1String("write");
    const QString stop = args.at(2);
    try {
        TAppFiles files = LoadTimeSetup();
        TDM dm(files);
        dm.ConnectDB();
        std::printf("ready\n");
        std::fflush(stdout);
        for (int i = 1; !QFileInfo::exists(stop); ++i) {
            if (!write) {
                QThread::msleep(20);
                continue;
            }
            TParams p;
            p.Set(QStringLiteral("nm"), QStringLiteral("Мастер %1").arg(i));
            TTransaction t(*dm.DB);
            const QVariant key =
                dm.DB->ExecuteInsert(QStringLiteral("INSERT INTO tbMstr (MstrNm) VALUES (:nm)"), p,
                                     QStringLiteral("MstrID"));
            t.Commit();
            std::printf("%lld\n", key.toLongLong());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
