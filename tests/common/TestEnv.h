#pragma once

#include <QDateTime>
#include <QLocale>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// The one helper that fixes the environment of every test: the Qt platform (offscreen),
// the time zone, the locale, the clock and every path the program uses. It must run
// before the application object exists; VISTEMAR_TEST_MAIN does that.
namespace vistemar::test {

// Sets QT_QPA_PLATFORM=offscreen (unless already set), TZ=UTC, the default locale to
// Russian (Russia), points VISTEMAR_DB, VISTEMAR_CFG_DIR, VISTEMAR_USER_DIR and
// VISTEMAR_RUNTIME_DIR into a fresh temporary folder, removed at process end, and
// VISTEMAR_DOC_DIR at the guide of the source tree.
void PrepareEnvironment();

// The temporary folder of this test process (exists after PrepareEnvironment).
QString TempDir();

// A fresh sub-folder of TempDir() for one test case.
QString NewCaseDir(const QString& name);

// Default locale helpers for tests that run in both locales.
QLocale RussianLocale();
QLocale EnglishLocale();

// Folder of the built programs (vistemar, vistemarctl), set by the build.
QString BinDir();

// Folder of the test sources (fixtures, helper scripts), set by the build.
QString SourceDir();

// What a run of a built program printed and returned. exitCode is -1 when the program did
// not finish in time or crashed (err then says which, when known).
struct TProcessResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built vistemarctl with `args` in `env`, with `input` on its standard input, and
// waits for it for up to two minutes (which bounds a hung process only).
TProcessResult RunCtl(const QStringList& args,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                      const QByteArray& input = {});

} // namespace vistemar::test

// main() for a Qt Test class: prepares the environment, then creates the application
// object of the given type (QCoreApplication, QGuiApplication or QApplication).
#define VISTEMAR_TEST_MAIN(TestObject, AppType)                                                    \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        vistemar::test::PrepareEnvironment();                                                      \
        AppType app(argc, argv);                                                                   \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
