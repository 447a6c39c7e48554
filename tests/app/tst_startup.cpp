// The program as a process on the offscreen platform: start-up to the main window, the
// single-instance guard (a later start shows the running copy), start-up errors, and the
// orderly end on SIGTERM; what start-up leaves unloaded.

#include "TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <grp.h>
#include <unistd.h>

using namespace vistemar;

namespace {

// One run of the program with its own folders; stderr is collected as it comes.
class Program
{
public:
    explicit Program(const QString& dir, const QString& db = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vistemar.startup=true"));
        env.insert(QStringLiteral("VISTEMAR_DB"),
                   db.isEmpty() ? dir + QStringLiteral("/Vistemar.mdb") : db);
        env.insert(QStringLiteral("VISTEMAR_CFG_DIR"), dir + QStringLiteral("/cfg"));
        env.insert(QStringLiteral("VISTEMAR_USER_DIR"), dir + QStringLiteral("/user"));
        env.insert(QStringLiteral("VISTEMAR_RUNTIME_DIR"), dir + QStringLiteral("/run"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir + QStringLiteral("/run"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(test::BinDir() + QStringLiteral("/vistemar"));
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The program runs as an ordinary user; a test run by root hands it to "nobody", for
    // whom file permissions count.
    void runAsOrdinaryUser()
    {
        m_process.setChildProcessModifier([] {
            if (::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(127);
        });
    }

    void start() { m_process.start(); }

    // Waits until stderr holds the text; false on time-out or when the process ended first.
    bool waitFor(const QString& text, int ms = 30000)
    {
        QDeadlineTimer deadline(ms);
        while (!stderrText().contains(text)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return stderrText().contains(text);
            m_process.waitForReadyRead(100);
        }
        return true;
    }

    bool finish(int ms = 30000) { return m_process.waitForFinished(ms); }
    void signal(int s) { ::kill(pid_t(m_process.processId()), s); }
    int exitCode() const { return m_process.exitCode(); }
    qint64 pid() const { return m_process.processId(); }
    bool crashed() const { return m_process.exitStatus() == QProcess::CrashExit; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    QString stderrText()
    {
        m_err += QString::fromUtf8(m_process.readAllStandardError());
        return m_err;
    }

private:
    QProcess m_process;
    QString m_err;
};

QString makeDemoDatabase(const QString& dir)
{
    const QString db = dir + QStringLiteral("/Vistemar.mdb");
    QProcess::execute(test::BinDir() + QStringLiteral("/vistemarctl"),
                      {QStringLiteral("init"), QStringLiteral("--demo"), db});
    return db;
}

const QString kShown = QStringLiteral("main window shown");

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsToTheMainWindowAndEndsOnSigterm();
    void secondStartShowsTheRunningCopy();
    void crashedCopyDoesNotBlockTheNextStart();
    void startupErrorsEndTheProgram_data();
    void startupErrorsEndTheProgram();
    void firstReleaseDatabaseIsUpgradedAtStart();
    void shownWindowHasNotLoadedWhatItDoesNotUse();
};

void TestStartup::startsToTheMainWindowAndEndsOnSigterm()
{
    const QString dir = test::NewCaseDir(QStringLiteral("start"));
    makeDemoDatabase(dir);
    Program p(dir);
    p.start();
    QVERIFY2(p.waitFor(kShown), qPrintable(p.stderrText()));
    const QString log = p.stderrText();
    // The splash comes first and the database is connected while it is up.
    QVERIFY(log.indexOf(QStringLiteral("splash shown")) <
            log.indexOf(QStringLiteral("database connected")));

    p.signal(SIGTERM);
    QVERIFY(p.finish());
    QVERIFY(!p.crashed());
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.stderrText().contains(QStringLiteral("AppEndSession")));
    QVERIFY(QFile::exists(dir + QStringLiteral("/cfg")));
}

void TestStartup::secondStartShowsTheRunningCopy()
{
    const QString dir = test::NewCaseDir(QStringLiteral("second"));
    makeDemoDatabase(dir);
    Program first(dir);
    first.start();
    QVERIFY(first.waitFor(kShown));

    // Each later start asks the running copy to show its window, and ends without a window
    // of its own.
    for (int i = 0; i < 2; ++i) {
        Program second(dir);
        second.start();
        QVERIFY(second.finish(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(!second.stderrText().contains(QStringLiteral("splash")),
                 qPrintable(second.stderrText()));
    }
    QVERIFY(first.running());
    QVERIFY(first.waitFor(QStringLiteral("main window shown at another start's request")));
    QCOMPARE(first.stderrText().count(QStringLiteral("at another start's request")), 2);

    first.signal(SIGTERM);
    QVERIFY(first.finish());
}

void TestStartup::crashedCopyDoesNotBlockTheNextStart()
{
    const QString dir = test::NewCaseDir(QStringLiteral("crash"));
    makeDemoDatabase(dir);
    {
        Program first(dir);
        first.start();
        QVERIFY(first.waitFor(kShown));
        first.signal(SIGKILL);
        QVERIFY(first.finish());
    }
    Program again(dir);
    again.start();
    QVERIFY2(again.waitFor(kShown), qPrintable(again.stderrText()));
    again.signal(SIGTERM);
    QVERIFY(again.finish());
}

void TestStartup::startupErrorsEndTheProgram_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing database")
        << QStringLiteral("missing") << QStringLiteral("файл не найден");
    QTest::newRow("not a database") << QStringLiteral("text") << QStringLiteral("not a database");
    QTest::newRow("missing table") << QStringLiteral("notable") << QStringLiteral("tbNtf");
    // Refused as it is, not made into a new empty database.
    QTest::newRow("empty file") << QStringLiteral("empty") << QStringLiteral("нет таблицы");
    QTest::newRow("missing column") << QStringLiteral("nocolumn") << QStringLiteral("ClntTel");
    QTest::newRow("newer schema") << QStringLiteral("newer")
                                  << QStringLiteral("создана более новой версией программы");
    QTest::newRow("read-only file")
        << QStringLiteral("rofile") << QStringLiteral("нет права на запись");
    QTest::newRow("read-only folder")
        << QStringLiteral("rodir") << QStringLiteral("нет права на запись");
    QTest::newRow("folder of another group")
        << QStringLiteral("rohidden") << QStringLiteral("нет доступа к папке");
}

void TestStartup::startupErrorsEndTheProgram()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const QString dir = test::NewCaseDir(kind);
    const bool readOnly = kind.startsWith(QLatin1String("ro"));
    const QString db = readOnly ? dir + QStringLiteral("/data/Vistemar.mdb")
                                : dir + QStringLiteral("/Vistemar.mdb");
    if (readOnly) {
        // The program may read the database and make its own folders beside it; each case
        // takes away one right.
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/data")));
        makeDemoDatabase(dir + QStringLiteral("/data"));
        const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                         QFileDevice::ExeOther;
        QVERIFY(QFile::setPermissions(test::TempDir(), all));
        QVERIFY(
            QFile::setPermissions(dir, all | QFileDevice::WriteGroup | QFileDevice::WriteOther));
        const auto readable =
            QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (kind == QLatin1String("rofile"))
            QVERIFY(QFile::setPermissions(db, readable));
        else if (kind == QLatin1String("rohidden"))
            QVERIFY(QFile::setPermissions(dir + QStringLiteral("/data"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner));
        else // the file may be written, but no journal can be made beside it
            QVERIFY(QFile::setPermissions(db, readable | QFileDevice::WriteOwner |
                                                  QFileDevice::WriteGroup |
                                                  QFileDevice::WriteOther) &&
                    QFile::setPermissions(dir + QStringLiteral("/data"), all));
    } else if (kind == QLatin1String("text")) {
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("no database here\n").repeated(300));
    } else if (kind == QLatin1String("empty")) {
        QFile f(db);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind != QLatin1String("missing")) {
        makeDemoDatabase(dir);
        const QString sql = kind == QLatin1String("notable") ? QStringLiteral("DROP TABLE tbNtf;")
                            : kind == QLatin1String("newer")
                                ? QStringLiteral("UPDATE tbVer SET Ver = Ver + 1;")
                                : QStringLiteral("ALTER TABLE tbDT DROP COLUMN ClntTel;");
        QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"), {db, sql}), 0);
    }

    Program p(dir, db);
    if (readOnly)
        p.runAsOrdinaryUser();
    p.start();
    // The message reaches standard error while the error box waits for the user ...
    QVERIFY2(p.waitFor(message), qPrintable(p.stderrText()));
    // ... who is not there; a request to terminate closes the box and the program.
    p.signal(SIGTERM);
    QVERIFY(p.finish());
    QVERIFY(!p.crashed());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(!p.stderrText().contains(kShown));
    QCOMPARE(QFile::exists(db), kind != QLatin1String("missing")); // nothing was created
    if (kind == QLatin1String("empty"))
        QCOMPARE(QFileInfo(db).size(), 0);
}

void TestStartup::firstReleaseDatabaseIsUpgradedAtStart()
{
    const QString dir = test::NewCaseDir(QStringLiteral("release1"));
    const QString db = dir + QStringLiteral("/Vistemar.mdb");
    QVERIFY(QFile::copy(test::SourceDir() + QStringLiteral("/data/fixtures/release1.mdb"), db));
    QVERIFY(QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    Program p(dir);
    p.start();
    QVERIFY2(p.waitFor(kShown), qPrintable(p.stderrText()));
    QVERIFY2(p.stderrText().contains(QStringLiteral("schema upgraded from version 1 to")),
             qPrintable(p.stderrText()));
    p.signal(SIGTERM);
    QVERIFY(p.finish());
    QCOMPARE(p.exitCode(), 0);
}

// Sending mail (Qt Network, TLS), the print preview (Qt Print Support) and sealed secrets
// (libsodium) are loaded at their first use; the shown main window has mapped none of them
// nor an image-format plugin, and has run no regular expression.
void TestStartup::shownWindowHasNotLoadedWhatItDoesNotUse()
{
    const QString dir = test::NewCaseDir(QStringLiteral("lazy"));
    makeDemoDatabase(dir);
    Program p(dir);
    p.start();
    QVERIFY2(p.waitFor(kShown), qPrintable(p.stderrText()));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(p.pid()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QString mapped = QString::fromLocal8Bit(maps.readAll());
    QVERIFY(p.running());
    // The check sees the program's libraries at all.
    QVERIFY(mapped.contains(QStringLiteral("/libQt6Widgets.so")));
    for (const char* library :
         {"/libQt6Network.so", "/libQt6PrintSupport.so", "/libsodium.so", "/vistemar_smtp.so",
          "/vistemar_printpreview.so", "/imageformats/"}) {
        QVERIFY2(!mapped.contains(QLatin1String(library)), library);
    }

    // Qt Core maps PCRE2 always, but no regular expression has run: only the pages the
    // loader touched are resident (about 80 KiB; with the statements' patterns compiled and
    // run it was 568).
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(p.pid()));
    QVERIFY(smaps.open(QIODevice::ReadOnly));
    bool inPcre = false;
    qint64 pcreKiB = 0;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !fields.at(0).endsWith(':'))
            inPcre = fields.size() >= 6 && fields.at(5).contains("/libpcre2-16.so");
        else if (inPcre && fields.size() >= 2 && fields.at(0) == "Rss:")
            pcreKiB += fields.at(1).toLongLong();
    }
    QVERIFY(mapped.contains(QStringLiteral("/libpcre2-16.so")));
    QVERIFY2(pcreKiB <= 160, qPrintable(QStringLiteral("%1 KiB of PCRE2 resident").arg(pcreKiB)));
}

VISTEMAR_TEST_MAIN(TestStartup, QCoreApplication)
#include "tst_startup.moc"
