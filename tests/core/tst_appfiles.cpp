// Where the program keeps its database and workstation file when none is named.

#include "TestEnv.h"
#include "core/AppFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

using namespace vistemar;

class TestAppFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dataFolder_data();
    void dataFolder();
    void builtTreeKeepsItsFilesBesideItself();
};

void TestAppFiles::dataFolder_data()
{
    const QString machine = QStringLiteral("/var/lib/Vistemar/");
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<QString>("expected");
    const QString built = test::NewCaseDir(QStringLiteral("bin")) + QLatin1Char('/');
    QTest::newRow("built tree: beside the program") << built << built;
    QTest::newRow("installed under /usr") << QStringLiteral("/usr/bin/") << machine;
    QTest::newRow("installed under /usr/local") << QStringLiteral("/usr/local/bin/") << machine;
    // Only the installed program uses the machine's folder; a program elsewhere that may not
    // write its folder is told so when it connects.
    QTest::newRow("folder not writable: still beside")
        << QStringLiteral("/proc/") << QStringLiteral("/proc/");
    QTest::newRow("a folder named like /usr")
        << QStringLiteral("/usrlocal/bin/") << QStringLiteral("/usrlocal/bin/");
}

void TestAppFiles::dataFolder()
{
    QFETCH(QString, exeDir);
    QFETCH(QString, expected);
    QCOMPARE(DataDir(exeDir), expected);
}

void TestAppFiles::builtTreeKeepsItsFilesBesideItself()
{
    // The test runs from the build tree, as root in CI: nothing may point at, or make, the
    // installed program's folder.
    const bool machineDirExisted = QFileInfo::exists(kMachineDir);
    qunsetenv("VISTEMAR_DB");
    qunsetenv("VISTEMAR_CFG_DIR");
    TAppFiles files = LoadTimeSetup();
    QCOMPARE(files.ExeDir, test::BinDir() + QLatin1Char('/'));
    QCOMPARE(files.CfgDir, files.ExeDir);
    QCOMPARE(files.DBFileName, files.ExeDir + kDBFileName);
    QCOMPARE(files.WsIni->FileName(), files.ExeDir + kIniFileName);
    QCOMPARE(QFileInfo::exists(kMachineDir), machineDirExisted);
    files.WsIni.reset(); // nothing written
}

VISTEMAR_TEST_MAIN(TestAppFiles, QCoreApplication)
#include "tst_appfiles.moc"
