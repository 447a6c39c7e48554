// Vistemar: planning the working time of masters.
//
// Start-up, in this order: the font configuration (loading on a thread of its own), the
// program's files, the single-instance guard, a server workstation's client library (loading
// on a thread of its own), the application object, the data module (the connection starts
// opening on a thread of its own), the splash, the connection, the shared datasets, the main
// window and the settings; then the event loop. At the end the guard is released, the
// workstation settings are written out and the windows and the data module go.

#include "Application.h"
#include "core/AppFiles.h"
#include "core/Exceptions.h"
#include "core/SingleInstance.h"
#include "data/DbSettings.h"
#include "data/ServerLink.h"
#include "data/frm_DM.h"
#include "ui/AppStyle.h"
#include "ui/Images.h"
#include "ui/frm_Cfg.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"
#include "ui/frm_Splh.h"

#include <QLocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace vistemar;

namespace {

const QString kTitle = QStringLiteral("Планирование времени");

// The program speaks Russian; dates and numbers follow the workstation's locale unless that
// is the bare C locale of an unconfigured system, which would show English formats.
void setDefaultLocale()
{
    const QLocale system = QLocale::system();
    QLocale::setDefault(system.language() == QLocale::C ? QLocale(QLocale::Russian, QLocale::Russia)
                                                        : system);
}

} // namespace

int main(int argc, char** argv)
{
    // The font configuration loads on a thread of its own from here on, while the program's
    // files, the application object, the data module and the style are made; the first font
    // waits for it.
    TFontConfigLoad fontConfig;

    // Load-time set-up: the program's files.
    TAppFiles files;
    try {
        files = LoadTimeSetup();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    // 1. One copy per user: a second start shows the running copy's window (hidden to the
    // tray, minimised or behind other windows) and ends.
    TSingleInstanceLock instanceLock(files.RuntimeDir);
    if (!instanceLock.TryAcquire()) {
        TInstanceActivation::RequestShow(instanceLock.SocketName(), 3000);
        return 0;
    }

    // A server workstation's client library loads on a thread of its own from here on, while
    // the application object is made; the driver that uses it loads with the opening below.
    std::optional<TServerLibraryLoad> serverLibrary;
    if (NamesServer(files.WsIni.get()))
        serverLibrary.emplace();

    int exitCode = 0;
    {
        // 2., 3. Title and application object.
        QCoreApplication::setApplicationName(QStringLiteral("Vistemar"));
        TApplication app(argc, argv);
        // The data module first: its connection (Qt's driver, the file or the server) opens on
        // a thread of its own while the splash and the rest of the start-up go on.
        auto dm = std::make_unique<TDM>(files);
        dm->ConnectDBAhead();
        QApplication::setApplicationDisplayName(kTitle);
        InstallAppStyle();
        QApplication::setWindowIcon(ApplicationIcon());
        QApplication::setQuitOnLastWindowClosed(false);
        setDefaultLocale();
        InstallRussianTranslations();
        // The first font: the configuration loaded ahead is in place by now.
        fontConfig.Wait();
        InstallAppFont();

        // A request to terminate ends the program in order once the main window runs; before
        // that (an error box of the start-up, say) it just leaves whatever loop is running.
        TTerminationSignals signals;
        std::function<void()> onTermination = [] { QCoreApplication::exit(1); };
        QObject::connect(&signals, &TTerminationSignals::terminationRequested,
                         [&onTermination] { onTermination(); });

        // 4. Splash.
        ShowSplash(SplashName(), SplashStartingText(), SplashDescription(),
                   QApplication::windowIcon());
        qCInfo(lcStartup) << "splash shown";

        std::unique_ptr<TDMUi> dmUi;
        std::unique_ptr<TfrmMain> frmMain;
        try {
            // 5. - 8. Connection, shared datasets, main window, settings.
            dmUi = std::make_unique<TDMUi>(*dm);
            dm->ConnectDB();
            qCInfo(lcStartup) << "database connected";
            if (dm->SchemaUpgradeResult().Changed())
                qCInfo(lcStartup) << "schema upgraded from version"
                                  << dm->SchemaUpgradeResult().from << "to"
                                  << dm->SchemaUpgradeResult().to;
            // The queue is read when its tab is first shown: the first screen is the schedule.
            dm->OpenSharedDataSets(/*readQueue=*/false);
            frmMain = std::make_unique<TfrmMain>(*dm, *dmUi);
            // The settings: the processing switch and the tray icon are known before the
            // main window shows.
            LoadStartSettings(*dm, *dmUi);
            // The settings window, the work editor and the masters' handbook are made by
            // the main window at their first use.
        } catch (const std::exception& e) {
            HideSplash();
            ShowError(QString::fromUtf8(e.what()));
            frmMain.reset();
            dmUi.reset();
            dm.reset();
            instanceLock.Release();
            return 1;
        }

        // 9. The splash goes before the main window shows.
        HideSplash();

        QObject::connect(frmMain.get(), &TfrmMain::closed, &app, [] { QCoreApplication::exit(0); });
        LogFirstPaint(frmMain.get(), [] { qCInfo(lcStartup) << "main window shown"; });
        onTermination = [ui = dmUi.get()] { ui->AppEndSession(); };
        dmUi->WatchSessionEnd();
        // Later starts of this user show this copy's window.
        auto activation = std::make_unique<TInstanceActivation>();
        QObject::connect(activation.get(), &TInstanceActivation::showRequested, dmUi.get(),
                         [ui = dmUi.get()] {
                             ui->tiDblClick();
                             qCInfo(lcStartup) << "main window shown at another start's request";
                         });
        activation->Listen(instanceLock.SocketName());

        // 10. The event loop.
        frmMain->show();
        exitCode = app.exec();
        onTermination = [] {};
        qCInfo(lcStartup) << "event loop ended";

        // End: the guard goes first, then the windows and the data module.
        activation.reset();
        instanceLock.Release();
        frmMain.reset();
        dmUi.reset();
        dm.reset();
    }
    try {
        LoadTimeTearDown(files);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        exitCode = exitCode ? exitCode : 1;
    }
    return exitCode;
}
