/*
 * Sets up one test process: PrepareEnvironment fixes the Qt platform, time zone, locale and clock,
 * creates a temporary folder held in a function-local static, and points the program's path
 * variables into it. TempDir and NewCaseDir build on that folder, so they need PrepareEnvironment
 * first; before it TempDir returns an empty string. RunCtl starts the built vistemarctl from
 * BinDir, which, like SourceDir, comes from a build-time macro.
 */
#include "TestEnv.h"

#include "core/Clock.h"

#include <QDir>
#include <QProcess>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace vistemar::test {

namespace {
// A function-local static keeps the folder alive until the process exits, when QTemporaryDir
// removes it.
std::unique_ptr<QTemporaryDir>& tempDir()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}
} // namespace

void PrepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    // tzset makes the C library read TZ again now that it has changed.
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
    QLocale::setDefault(RussianLocale());

    // Assigning a new folder deletes any earlier one held here.
    tempDir() =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vistemar-test-XXXXXX"));
    const QString root = tempDir()->path();
    QDir().mkpath(root + QStringLiteral("/cfg"));
    QDir().mkpath(root + QStringLiteral("/user"));
    QDir().mkpath(root + QStringLiteral("/run"));
    qputenv("VISTEMAR_DB", (root + QStringLiteral("/Vistemar.mdb")).toLocal8Bit());
    qputenv("VISTEMAR_CFG_DIR", (root + QStringLiteral("/cfg")).toLocal8Bit());
    qputenv("VISTEMAR_USER_DIR", (root + QStringLiteral("/user")).toLocal8Bit());
    qputenv("VISTEMAR_RUNTIME_DIR", (root + QStringLiteral("/run")).toLocal8Bit());
    // The guide of the source tree (read only).
    qputenv("VISTEMAR_DOC_DIR", (SourceDir() + QStringLiteral("/../docs")).toLocal8Bit());
    // HOME and XDG_CONFIG_HOME also point into the temporary folder, so files placed under the
    // home or config folder land there.
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/xdg")).toLocal8Bit());
    qunsetenv("VISTEMAR_NOW");
    Clock::ClearFixedNow();
}

QString TempDir()
{
    return tempDir() ? tempDir()->path() : QString();
}

QString NewCaseDir(const QString& name)
{
    static int counter = 0;
    // The counter keeps folder names unique when a name repeats: two calls with "pgstart" give
    // case-1-pgstart and then case-2-pgstart.
    const QString dir = TempDir() + QStringLiteral("/case-%1-%2").arg(++counter).arg(name);
    QDir().mkpath(dir);
    return dir;
}

QLocale RussianLocale()
{
    return QLocale(QLocale::Russian, QLocale::Russia);
}

QLocale EnglishLocale()
{
    return QLocale::c();
}

QString BinDir()
{
    return QStringLiteral(VISTEMAR_TEST_BIN_DIR);
}

TProcessResult RunCtl(const QStringList& args, const QProcessEnvironment& env,
                      const QByteArray& input)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(BinDir() + QStringLiteral("/vistemarctl"), args);
    // Closing the write channel after the input gives the program end of file, so a program that
    // reads standard input to its end does not wait.
    p.write(input);
    p.closeWriteChannel();
    // On timeout the process is killed and reaped. In this case and in the crash case its output
    // is dropped and exitCode is -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, QStringLiteral("did not finish")};
    }
    if (p.exitStatus() != QProcess::NormalExit)
        return {-1, {}, QStringLiteral("crashed")};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QString SourceDir()
{
    return QStringLiteral(VISTEMAR_TEST_SOURCE_DIR);
}

} // namespace vistemar::test
