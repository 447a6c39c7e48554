// One workstation's queue run on a shared database, for the test of two processes:
//   tst_sendrun_worker DATABASE SMTP-HOST SMTP-PORT thread|direct
// "thread" runs the program's sending thread with its hand-offs to the main thread;
// "direct" runs the same run on the main thread, as a command-line tool does. Prints what
// the run did and returns 0 when it went through. The rest of the workstation comes from the
// environment as the program finds it: when the workstation file in VISTEMAR_CFG_DIR names
// a server database (section "DB", the password sealed with the key in VISTEMAR_USER_DIR),
// that is the database and DATABASE goes unused.

#include "core/AppFiles.h"
#include "data/NtfRun.h"
#include "data/frm_DM.h"

#include <QCoreApplication>
#include <cstdio>

using namespace vistemar;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    TAppFiles files = LoadTimeSetup();
    files.DBFileName = args.at(1);
    TDM dm(files);
    dm.ConnectDB();
    dm.OpenSharedDataSets();
    dm.SetNtfEnabled(true);
    TSmtpSettings smtp;
    smtp.FromEml = QStringLiteral("salon@example.test");
    smtp.SMTPSrv = args.at(2);
    smtp.SMTPPrt = args.at(3);
    dm.SetSmtpSettings(smtp);

    if (args.at(4) == QLatin1String("thread")) {
        QObject::connect(&dm, &TDM::SendThrFinished, &app, &QCoreApplication::quit);
        dm.StartSendThr(0);
        return app.exec();
    }
    TNtfRun run(*dm.DB, 0);
    run.SmtpSettings = [&dm] { return dm.SmtpSettings(); };
    run.Execute();
    std::printf("direct: %d selected, %d sent, %d skipped\n", run.Counts().selected,
                run.Counts().sent, run.Counts().skipped);
    return run.ErrorText().isEmpty() ? 0 : 1;
}
