// Where the program looks for its database when none is named.

#include "TestEnv.h"
#include "core/AppFiles.h"

#include <QCoreApplication>
#include <QTest>

using namespace vistemar;

class TestAppFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultDatabase_data();
    void defaultDatabase();
};

void TestAppFiles::defaultDatabase_data()
{
    const QString machine = QStringLiteral("/var/lib/Vistemar/");
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<QString>("expected");
    const QString built = test::NewCaseDir(QStringLiteral("bin")) + QLatin1Char('/');
    QTest::newRow("built tree: beside the program") << built << built + kDBFileName;
    // Nobody, not even root, may create files in /proc.
    QTest::newRow("folder not writable") << QStringLiteral("/proc/") << machine + kDBFileName;
    QTest::newRow("installed under /usr") << QStringLiteral("/usr/bin/") << machine + kDBFileName;
    QTest::newRow("missing folder") << built + QStringLiteral("gone/") << machine + kDBFileName;
}

void TestAppFiles::defaultDatabase()
{
    QFETCH(QString, exeDir);
    QFETCH(QString, expected);
    QCOMPARE(DefaultDBFileName(exeDir), expected);
}

VISTEMAR_TEST_MAIN(TestAppFiles, QCoreApplication)
#include "tst_appfiles.moc"
