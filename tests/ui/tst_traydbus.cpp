// The tray icon on a desktop that hosts tray icons over D-Bus (StatusNotifierItem: KDE
// Plasma, GNOME with the AppIndicator extension, Cinnamon and others), in a real X window.
// Run inside a session bus of its own (dbus-run-session) under Xvfb: a small
// StatusNotifierWatcher (sni_watcher.py) stands in for the desktop's, and the click comes
// from another process, as the desktop's panel sends it.

#include "TestEnv.h"
#include "data/frm_DM.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

using namespace vistemar;

class TestTrayDBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void clickOnTheIconShowsTheHiddenWindow();

private:
    // Waits for a line of the watcher that begins with `prefix`; `rest` gets the rest of it.
    bool watcherSaid(const QString& prefix, QString* rest = nullptr, int ms = 30000);

    QProcess m_watcher;
    QString m_out;
};

bool TestTrayDBus::watcherSaid(const QString& prefix, QString* rest, int ms)
{
    const QDeadlineTimer deadline(ms);
    for (;;) {
        m_out += QString::fromUtf8(m_watcher.readAllStandardOutput());
        for (const QString& line : m_out.split(QLatin1Char('\n'))) {
            if (line.startsWith(prefix)) {
                if (rest)
                    *rest = line.mid(prefix.size()).trimmed();
                return true;
            }
        }
        if (deadline.hasExpired() || m_watcher.state() == QProcess::NotRunning)
            return false;
        m_watcher.waitForReadyRead(100);
        QCoreApplication::processEvents();
    }
}

void TestTrayDBus::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs a session bus of its own: run it through dbus-run-session");
    // The watcher must own its name before the program makes its tray icon: Qt looks for a
    // D-Bus tray once.
    m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_watcher.start(QStringLiteral("/usr/bin/python3"),
                    {test::SourceDir() + QStringLiteral("/ui/sni_watcher.py")});
    QVERIFY2(watcherSaid(QStringLiteral("ready")),
             "the StatusNotifierWatcher did not start (python3-gi)");
}

void TestTrayDBus::cleanupTestCase()
{
    if (m_watcher.state() != QProcess::NotRunning) {
        m_watcher.closeWriteChannel(); // the watcher ends when its input closes
        if (!m_watcher.waitForFinished(5000))
            m_watcher.kill();
    }
}

void TestTrayDBus::clickOnTheIconShowsTheHiddenWindow()
{
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    TAppFiles files;
    TDM dm(files);
    TDMUi ui(dm);
    TfrmMain main(dm, ui);
    dm.SetNtfEnabled(true);
    ui.ti->setVisible(true); // processing is on: the icon shows
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QString item;
    QVERIFY2(watcherSaid(QStringLiteral("item "), &item) && !item.isEmpty(),
             "the tray icon did not register with the watcher");

    main.close(); // processing on, a tray at hand: the window hides
    QVERIFY(main.isHidden());

    // The panel's click: Activate(x, y) on the icon's object.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(QProcess::execute(
                     QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--type=method_call"),
                      QStringLiteral("--dest=") + item, QStringLiteral("/StatusNotifierItem"),
                      QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                      QStringLiteral("int32:10"), QStringLiteral("int32:10")}),
                 0);
        QTRY_VERIFY(main.isVisible());
        main.close(); // and again: hidden, and back on the next click
        QVERIFY(main.isHidden());
    }
    QCOMPARE(ui.ti->contextMenu(), ui.pmti); // the icon's menu keeps "Выход"
}

VISTEMAR_TEST_MAIN(TestTrayDBus, QApplication)
#include "tst_traydbus.moc"
