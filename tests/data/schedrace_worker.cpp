// One workstation of the booking race: connects, says "ready", waits for the start signal (a
// file appearing), then
// books the same master's hours one after the other through the data module's checked save,
// and prints how many were saved and how many refused. The database is the workstation's,
// found as the program finds it (VISTEMAR_DB, or the section "DB" of the workstation file
// in VISTEMAR_CFG_DIR with the password sealed with the key in VISTEMAR_USER_DIR).
//
// Usage: schedrace_worker MASTER COUNT STARTFILE

#include "core/AppFiles.h"
#include "core/DateTime.h"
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
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: schedrace_worker MASTER COUNT STARTFILE\n");
        return 2;
    }
    const int master = args.at(1).toInt();
    const int count = args.at(2).toInt();
    const QString start = args.at(3);
    int saved = 0;
    int refused = 0;
    try {
        TAppFiles files = LoadTimeSetup();
        TDM dm(files);
        dm.ConnectDB();
        dm.OpenSharedDataSets();
        std::printf("ready\n");
        std::fflush(stdout);
        while (!QFileInfo::exists(start))
            QThread::usleep(200);
        const QDateTime first = MakeDateTime(QDate(2030, 1, 7), QTime(9, 0));
        for (int i = 0; i < count; ++i) {
            const QDateTime begin = first.addDays(i / 9).addSecs(qint64(i % 9) * 3600);
            TDataSet& works = *dm.tbDT;
            works.Append();
            works.SetValue(QStringLiteral("Mstr"), master);
            works.SetValue(QStringLiteral("BeginDT"), begin);
            works.SetValue(QStringLiteral("EndDT"), begin.addSecs(3600));
            if (dm.SaveWorkChecked(ZeroDateTime())) {
                ++saved;
            } else {
                ++refused;
                works.Cancel(); // a refusal keeps the edit for the user
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("saved=%d refused=%d\n", saved, refused);
    return 0;
}
