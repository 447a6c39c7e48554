// vistemarctl queue as a process against a real SMTP server on this test's own loopback
// address: a run over a table of rows with the password sealed by "queue password", the
// settings that keep a run from starting, serve stopping after the message in progress, and
// a queue run sharing one queue with the program's sending thread.

#include "SendRunFixture.h"
#include "SmtpTestServer.h"
#include "core/IniStore.h"
#include "core/NtfQueue.h"
#include "core/SealedSecret.h"
#include "data/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

using namespace vistemar;
using namespace vistemar::test;

namespace {

// Caps each wait for a child process to finish so a hung one cannot stall the suite. Cases that
// check how fast a stop happens use their own tighter limits (10000 and 6000 ms) on top of this.
constexpr int kProcessMs = 120000; // bounds a hung process only

// The test and every child process share this instant. init fixes the in-process clock to it, and
// TCtl passes it as VISTEMAR_NOW. Rows added at kNow.addSecs(-60) are therefore already due, and
// the daily backup name carries its date and time (2026-03-10-1200).
const QDateTime kNow = MakeDateTime(QDate(2026, 3, 10), QTime(12, 0));
// Mixes Latin and Cyrillic characters, so the password crosses standard input and sealing as
// multi-byte UTF-8. Several cases check that it never appears in either output stream or in the
// ini file.
const QString kPassword = QStringLiteral("Tajna-пароль-4711");

// A workstation of its own for each case: settings folder and per-user folder (the key).
struct TCtl
{
    // Only paths under the case folder. TCtl creates neither folder, so a case that writes the ini
    // before any run must create cfgDir itself (see serveBacksUpOnceADay).
    QString cfgDir, userDir;
    // Starts from the test's own environment, so the child inherits everything not overridden
    // below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    explicit TCtl(const QString& caseDir)
        : cfgDir(caseDir + QStringLiteral("/cfg"))
        , userDir(caseDir + QStringLiteral("/user"))
    {
        // Both folders hang off caseDir, so no two cases share workstation settings or a sealed
        // key.
        env.insert(QStringLiteral("VISTEMAR_CFG_DIR"), cfgDir);
        env.insert(QStringLiteral("VISTEMAR_USER_DIR"), userDir);
        env.insert(QStringLiteral("VISTEMAR_NOW"), DateTimeToDbText(kNow));
        // Drops any inherited password and interval so the outer shell cannot change an outcome.
        // Cases that need them insert them after construction, which is why those cases keep ctl
        // non-const.
        env.remove(QStringLiteral("VISTEMAR_SMTP_PASSWORD"));
        env.remove(QStringLiteral("VISTEMAR_NTF_INTERVAL"));
    }
    // The file `queue password` writes SMTPPwd into, and where cases plant Ntf/SMTPPwd or
    // Backup/Dir beforehand.
    QString WsIniFile() const { return cfgDir + QStringLiteral("/Vistemar.ini"); }

    // Returns as soon as the process starts. Serve cases use it to read output line by line while
    // the process lives, unlike Run, which hands back the finished result.
    void Start(QProcess& p, const QStringList& args) const
    {
        p.setProcessEnvironment(env);
        p.start(BinDir() + QStringLiteral("/vistemarctl"), args);
    }

    // `input` is fed as standard input. For `queue password` that is the password followed by a
    // newline.
    test::TProcessResult Run(const QStringList& args, const QByteArray& input = {}) const
    {
        return test::RunCtl(args, env, input);
    }
};

// The shared settings of the database: the SMTP server and the sender.
void SetSharedSettings(TSendRunFixture& f, const QString& host, const QString& port,
                       const QString& user = {})
{
    // Builds the ini text in memory and stores it in tbCfg.Cfg. The UPDATE has no WHERE, so it
    // overwrites Cfg on every row of tbCfg.
    TIniStore cfg;
    // An empty host leaves SMTPSrv out entirely, which is how runRefused produces "no SMTP
    // server". Port and user are always written, the user possibly empty.
    if (!host.isEmpty())
        cfg.WriteString(QStringLiteral("Ntf"), QStringLiteral("SMTPSrv"), host);
    cfg.WriteString(QStringLiteral("Ntf"), QStringLiteral("SMTPPrt"), port);
    cfg.WriteString(QStringLiteral("Ntf"), QStringLiteral("SMTPUsr"), user);
    cfg.WriteString(QStringLiteral("Ntf"), QStringLiteral("FromEml"),
                    QStringLiteral("salon@example.test"));
    cfg.WriteString(QStringLiteral("Ntf"), QStringLiteral("FromNm"), QStringLiteral("Салон"));
    TParams p;
    // The ini text is bound as a parameter, so its quotes and line breaks never enter the SQL
    // itself.
    p.Set(QStringLiteral("c"), cfg.Text());
    f.dm->DB->Execute(QStringLiteral("UPDATE tbCfg SET Cfg = :c;"), p);
}

// Reads standard output line by line until a line starts with `prefix`; collects them all.
bool WaitForLine(QProcess& p, QStringList& lines, const QString& prefix, int timeoutMs = 30000)
{
    // Bounds the whole wait, not each read.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Every line read is kept, matching or not, so callers can check positions
        // (serveBacksUpOnceADay expects the backup at index 2) and print everything on failure.
        // The function returns at the first match. Lines after it stay in QProcess's buffer for
        // the next call.
        while (p.canReadLine()) {
            lines << QString::fromUtf8(p.readLine()).trimmed();
            if (lines.last().startsWith(prefix))
                return true;
        }
        // Checked only after the buffer is drained, so lines an exited process wrote before ending
        // are still read before false is returned.
        if (clock.elapsed() > timeoutMs || p.state() == QProcess::NotRunning)
            return false;
        // Sleeps at most 100 ms, so the timeout and process exit are rechecked about ten times a
        // second.
        p.waitForReadyRead(100);
    }
}

} // namespace

// Each case starts its own SMTP test server (if any) and fixture, so cases share only the fixed
// clock set in init.
class TestCtlQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void runOverRows();
    void runRefused_data();
    void runRefused();
    void passwordRefused_data();
    void passwordRefused();
    void serveStopsAfterCurrentMessage();
    void serveStopsWhileWaiting();
    void serveBacksUpOnceADay_data();
    void serveBacksUpOnceADay();
    void serveStopsDuringSilentServer();
    void runWithServerDownThenUp();
    void longRunKeepsTheLogSmall();
    void fullDiskThenSpaceFreed();
    void runSharesQueueWithProgram();
};

void TestCtlQueue::init()
{
    // QtTest runs this before every case, including each data row.
    Clock::SetFixedNow(kNow);
}

void TestCtlQueue::runOverRows()
{
    TSmtpServerSetup setup;
    // The server refuses some recipients and accepts only user svc with kPassword. A run that used
    // a wrong or missing password would fail authentication.
    setup.mode = QStringLiteral("refuse-some-rcpt");
    setup.auth = QStringLiteral("svc:") + kPassword;
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("run"));
    SetSharedSettings(f, server.Host(), server.PortText(), QStringLiteral("svc"));
    const TCtl ctl(QFileInfo(f.files.DBFileName).absolutePath());

    // Rows in several starting states, each with the state it should end in. Their mix yields the
    // counts compared below.
    const QList<TQueueCase> cases = AddQueueCases(f, kNow);

    // The administrator seals the service's password; it never stands in the file in clear.
    const test::TProcessResult sealed =
        ctl.Run({QStringLiteral("queue"), QStringLiteral("password")}, kPassword.toUtf8() + "\n");
    QCOMPARE(sealed.exitCode, 0);
    // The command reports which ini file it wrote, and that must be this case's own.
    QVERIFY2(sealed.out.contains(ctl.WsIniFile()), qPrintable(sealed.out));
    QFile ws(ctl.WsIniFile());
    QVERIFY(ws.open(QIODevice::ReadOnly));
    const QByteArray wsText = ws.readAll();
    QVERIFY(wsText.contains("SMTPPwd="));
    // SMTPPwd is present but the password's UTF-8 bytes are not, so the stored value is not the
    // clear text.
    QVERIFY(!wsText.contains(kPassword.toUtf8()));

    // TCtl removed VISTEMAR_SMTP_PASSWORD, so this run can authenticate only by opening the sealed
    // value.
    const test::TProcessResult run = ctl.Run({QStringLiteral("queue"), QStringLiteral("run"),
                                              QStringLiteral("--db"), f.files.DBFileName});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The counts add up: 6 due = 2 sent + 2 expired + 2 failed + 0 skipped.
    QCOMPARE(run.out, QStringLiteral("queue run: 6 due, 2 sent, 2 expired, 2 failed (1 in state "
                                     "13, 1 in state 16), 0 skipped\n"));
    QCOMPARE(run.err, QString());

    for (const TQueueCase& c : cases) {
        const auto [sts, pdt] = f.Row(c.ntfId);
        QVERIFY2(sts == c.expected, c.name);
        // Rows expected to stay in their starting state keep a null second value. Every row the
        // run moved carries kNow.
        QVERIFY2(pdt == (c.expected == c.state ? QDateTime() : kNow), c.name);
    }
    // Only the rows to be sent reached the server, with the sealed password.
    const QList<QJsonObject> records = server.Stop();
    QCOMPARE(Recipients(records),
             QStringList({QStringLiteral("b@example.test"), QStringLiteral("r7@example.test")}));
    QCOMPARE(Connections(records), 3);
    // Checking for at least one attempt first keeps the loop below from passing vacuously when
    // none was recorded.
    QVERIFY(!AuthAttempts(records).isEmpty());
    for (const QString& a : AuthAttempts(records))
        QVERIFY2(a.endsWith(QLatin1String(":true")), qPrintable(a));
}

void TestCtlQueue::runRefused_data()
{
    // `setup` is a space-separated set of words that runRefused tests with contains, so their
    // order does not matter. "env" adds the password to the environment.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message"); // on standard error
    // The fixture's single due row, read back after the run. It stays waiting whenever the run is
    // refused.
    QTest::addColumn<int>("state");       // of the one due row afterwards

    // The environment password takes over from a sealed one this user cannot open: exit 0 and the
    // row is sent.
    QTest::newRow("password from the environment over another user's sealed one")
        << QStringLiteral("foreign-sealed env") << 0 << QString() << int(nsSent);
    // Without the environment password the error names the command to run to seal a usable one.
    QTest::newRow("sealed password this user cannot open")
        << QStringLiteral("foreign-sealed") << 1 << QStringLiteral("vistemarctl queue password")
        << int(nsWaiting);
    QTest::newRow("no SMTP server in the shared settings")
        << QStringLiteral("env no-server") << 1 << QStringLiteral("no SMTP server")
        << int(nsWaiting);
    // The "-db" words point --db at another file. The fixture database still holds the due row,
    // untouched.
    QTest::newRow("database missing")
        << QStringLiteral("env missing-db") << 1 << QStringLiteral("none.mdb") << int(nsWaiting);
    QTest::newRow("not a database") << QStringLiteral("env not-db") << 1
                                    << QStringLiteral("queue run failed: ") << int(nsWaiting);
    QTest::newRow("another program's database")
        << QStringLiteral("env other-db") << 1 << QStringLiteral("is not a Vistemar database")
        << int(nsWaiting);
    // runRefused also checks that the file is still zero bytes afterwards, so a refusal must not
    // write a schema into it.
    QTest::newRow("an empty file, left empty")
        << QStringLiteral("env empty-db") << 1 << QStringLiteral("is not a Vistemar database")
        << int(nsWaiting);
}

void TestCtlQueue::runRefused()
{
    QFETCH(QString, setup);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(int, state);
    // Split on single spaces. Each word is then looked up with contains.
    const QStringList words = setup.split(u' ');

    TSmtpServerSetup serverSetup;
    serverSetup.auth = QStringLiteral("svc:") + kPassword;
    TSmtpTestServer server(serverSetup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("refused"));
    const QString caseDir = QFileInfo(f.files.DBFileName).absolutePath();
    // Passing an empty host omits SMTPSrv (see SetSharedSettings).
    SetSharedSettings(f, words.contains(QLatin1String("no-server")) ? QString() : server.Host(),
                      server.PortText(), QStringLiteral("svc"));
    // One row, due 60 s before kNow, for work two days ahead. Its state is what the final checks
    // read.
    const int id = f.AddNtf(f.AddWork(kNow.addDays(2)), 0, kNow.addSecs(-60),
                            QStringLiteral("a@example.test"));
    TCtl ctl(caseDir);
    if (words.contains(QLatin1String("env")))
        ctl.env.insert(QStringLiteral("VISTEMAR_SMTP_PASSWORD"), kPassword);
    if (words.contains(QLatin1String("foreign-sealed"))) {
        // A secret tied to a different key file, so its sealed value is one this workstation's own
        // key cannot open.
        const TSealedSecret other(caseDir + QStringLiteral("/other.key"));
        TIniFile(ctl.WsIniFile())
            .WriteString(QStringLiteral("Ntf"), QStringLiteral("SMTPPwd"),
                         other.Seal(QStringLiteral("stale")));
    }
    // By default the run targets the fixture's database.
    QString db = f.files.DBFileName;
    if (words.contains(QLatin1String("missing-db")))
        db = caseDir + QStringLiteral("/none.mdb");
    if (words.contains(QLatin1String("not-db"))) {
        db = caseDir + QStringLiteral("/notes.mdb");
        QFile notes(db);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x', a file that exists but is not a database.
        notes.write(QByteArray(4096, 'x'));
    }
    if (words.contains(QLatin1String("other-db"))) {
        db = caseDir + QStringLiteral("/other.mdb");
        TConnection other;
        // A valid SQLite file whose only table is foreign to the program.
        other.CreateSQLite(db);
        other.Execute(QStringLiteral("CREATE TABLE notes (n TEXT);"));
    }
    if (words.contains(QLatin1String("empty-db"))) {
        db = caseDir + QStringLiteral("/empty.mdb");
        QFile empty(db);
        // Opened write-only and closed when the scope ends, leaving a file of zero bytes.
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }

    const test::TProcessResult r =
        ctl.Run({QStringLiteral("queue"), QStringLiteral("run"), QStringLiteral("--db"), db});
    // On mismatch both streams are printed together to show the reason.
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    if (exitCode == 0) {
        QCOMPARE(r.out, QStringLiteral("queue run: 1 due, 1 sent, 0 expired, 0 failed, 0 "
                                       "skipped\n"));
    } else {
        // A refused run writes nothing to standard output. Its reason goes to standard error.
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }
    // Checked in every row, refused or not.
    QVERIFY(!r.out.contains(kPassword) && !r.err.contains(kPassword));
    QCOMPARE(f.Row(id).first, state);
    // The server saw exactly one message when the row was sent, and none otherwise.
    QCOMPARE(Messages(server.Stop()).size(), state == nsSent ? 1 : 0);
    if (words.contains(QLatin1String("empty-db")))
        QCOMPARE(QFileInfo(db).size(), 0);
}

void TestCtlQueue::passwordRefused_data()
{
    // Only the password passed on standard input with a non-empty line is accepted. Passing it as
    // an argument or option exits 2 even though standard input also carries it. An empty line
    // exits 1.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("on the command line")
        << QStringList{QStringLiteral("queue"), QStringLiteral("password"), kPassword}
        << kPassword.toUtf8() << 2;
    QTest::newRow("as an option") << QStringList{QStringLiteral("queue"),
                                                 QStringLiteral("password"),
                                                 QStringLiteral("--password=") + kPassword}
                                  << kPassword.toUtf8() << 2;
    QTest::newRow("empty input") << QStringList{QStringLiteral("queue"), QStringLiteral("password")}
                                 << QByteArray("\n") << 1;
}

void TestCtlQueue::passwordRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    // A fresh case folder, so no SMTPPwd can exist beforehand.
    const TCtl ctl(NewCaseDir(QStringLiteral("password")));
    const test::TProcessResult r = ctl.Run(args, input);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY(!r.out.contains(kPassword) && !r.err.contains(kPassword));
    // Presence alone is checked: a refused command must write no value at all.
    QVERIFY(
        !TIniFile(ctl.WsIniFile()).ValueExists(QStringLiteral("Ntf"), QStringLiteral("SMTPPwd")));
}

void TestCtlQueue::serveStopsAfterCurrentMessage()
{
    TSmtpServerSetup setup;
    setup.mode = QStringLiteral("slow"); // a second for each message
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("serve"));
    SetSharedSettings(f, server.Host(), server.PortText());
    TCtl ctl(QFileInfo(f.files.DBFileName).absolutePath());
    // A short interval so the service picks up the rows added below soon after, instead of the
    // default 600 s that serveStopsWhileWaiting shows.
    ctl.env.insert(QStringLiteral("VISTEMAR_NTF_INTERVAL"), QStringLiteral("1"));

    QProcess serve;
    ctl.Start(serve, {QStringLiteral("queue"), QStringLiteral("serve"), QStringLiteral("--db"),
                      f.files.DBFileName});
    QStringList lines;
    // Waits for the first empty run, so the rows are added only while the service waits between
    // runs.
    QVERIFY2(WaitForLine(serve, lines, QStringLiteral("queue run: 0 due")),
             qPrintable(lines.join(u'\n')));

    // Rows arrive while the service waits; the next run takes them one by one.
    const int work = f.AddWork(kNow.addDays(2));
    QList<int> ids;
    for (int i = 0; i < 5; ++i)
        ids << f.AddNtf(work, 0, kNow.addSecs(-60), QStringLiteral("s%1@example.test").arg(i));
    int inProgress = 0;
    QElapsedTimer clock;
    clock.start();
    // Polls the database every 20 ms, for up to 30 s, until some row shows nsProcessing. The slow
    // server keeps a message in that state long enough to catch.
    while (inProgress == 0 && clock.elapsed() < 30000) {
        for (int id : ids)
            if (f.Row(id).first == nsProcessing)
                inProgress = id;
        if (inProgress == 0)
            QTest::qWait(20);
    }
    QVERIFY(inProgress != 0);

    serve.terminate(); // SIGTERM while a message is in progress
    QVERIFY(serve.waitForFinished(kProcessMs));
    QCOMPARE(serve.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.exitCode(), 0);
    // The result is not checked here. The next compare requires that the line arrived last.
    WaitForLine(serve, lines, QStringLiteral("queue serve: stopped"));
    QCOMPARE(lines.last(), QStringLiteral("queue serve: stopped"));

    // The message in progress went out; no row was left taken; the rest wait.
    QCOMPARE(f.Row(inProgress).first, int(nsSent));
    QCOMPARE(f.CountInState(nsProcessing), 0);
    const int sent = f.CountInState(nsSent);
    // Waiting plus sent must equal all five, so no row ended in any other state. `sent < 5` shows
    // the stop cut the run short.
    QVERIFY(f.CountInState(nsWaiting) == 5 - sent && sent < 5);
    // The run's stop summary is the line just before "queue serve: stopped". For example, with two
    // sent it reads "5 due, 2 sent, 0 expired, 0 failed, 0 skipped, 3 left".
    QCOMPARE(lines.at(lines.size() - 2),
             QStringLiteral("queue run stopped: 5 due, %1 sent, 0 expired, 0 failed, 0 skipped, "
                            "%2 left")
                 .arg(sent)
                 .arg(5 - sent));
    QCOMPARE(Messages(server.Stop()).size(), sent);
}

void TestCtlQueue::serveStopsWhileWaiting()
{
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("wait"));
    SetSharedSettings(f, server.Host(), server.PortText());
    const TCtl ctl(QFileInfo(f.files.DBFileName).absolutePath()); // the full 600 s interval

    QProcess serve;
    ctl.Start(serve, {QStringLiteral("queue"), QStringLiteral("serve"), QStringLiteral("--db"),
                      f.files.DBFileName});
    QStringList lines;
    // Collects lines up to the first run's summary. The first of them is the start line compared
    // next.
    QVERIFY2(WaitForLine(serve, lines, QStringLiteral("queue run: ")),
             qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.first(),
             QStringLiteral("queue serve: a queue run every 600 s on ") + f.files.DBFileName);
    QElapsedTimer clock;
    clock.start();
    // Sent while the service waits out its 600 s interval.
    serve.terminate();
    QVERIFY(serve.waitForFinished(kProcessMs));
    // The service must end within 10 s, far short of the interval, so the wait has to end on the
    // signal.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(serve.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.exitCode(), 0);
    QVERIFY(WaitForLine(serve, lines, QStringLiteral("queue serve: stopped")));
}

void TestCtlQueue::serveBacksUpOnceADay_data()
{
    // false makes the backup folder impossible to create.
    QTest::addColumn<bool>("folderUsable");
    QTest::newRow("backup made") << true;
    QTest::newRow("backup failed") << false;
}

// The service backs the database up after its first run of the day, once; a failure goes
// to its log (standard error), the service goes on and tries again after the next run.
void TestCtlQueue::serveBacksUpOnceADay()
{
    QFETCH(bool, folderUsable);
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("daily"));
    SetSharedSettings(f, server.Host(), server.PortText());
    const QString dir = QFileInfo(f.files.DBFileName).absolutePath();
    TCtl ctl(dir);
    ctl.env.insert(QStringLiteral("VISTEMAR_NTF_INTERVAL"), QStringLiteral("1"));
    if (!folderUsable) {
        // Creates a regular file named "file", then points Backup/Dir beneath it, so the backup
        // folder can never be made.
        QFile blocker(dir + QStringLiteral("/file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // The settings folder is created here because TCtl only names it and no run has created it
        // yet.
        QDir().mkpath(ctl.cfgDir);
        TIniFile(ctl.WsIniFile())
            .WriteString(QStringLiteral("Backup"), QStringLiteral("Dir"),
                         dir + QStringLiteral("/file/backup"));
    }

    QProcess serve;
    ctl.Start(serve, {QStringLiteral("queue"), QStringLiteral("serve"), QStringLiteral("--db"),
                      f.files.DBFileName});
    QStringList lines;
    // Three runs at a one-second interval. When the backup works, runs two and three must not
    // repeat it. When it fails, the later runs give the retries counted below.
    for (int run = 0; run < 3; ++run)
        QVERIFY2(WaitForLine(serve, lines, QStringLiteral("queue run: ")),
                 qPrintable(lines.join(u'\n')));
    serve.terminate();
    QVERIFY(serve.waitForFinished(kProcessMs));
    QCOMPARE(serve.exitCode(), 0);
    QVERIFY(WaitForLine(serve, lines, QStringLiteral("queue serve: stopped")));
    // Read after the process ended. The whole of standard error is still buffered.
    const QString err = QString::fromUtf8(serve.readAllStandardError());
    const QStringList backups = lines.filter(QRegularExpression(QStringLiteral("^daily backup: ")));
    if (folderUsable) {
        // With no Backup/Dir set, the file goes to a backup folder beside the database. Its name
        // comes from kNow: 2026-03-10 at 12:00 gives "Vistemar-2026-03-10-1200.mdb".
        QCOMPARE(backups, QStringList{QStringLiteral("daily backup: ") + dir +
                                      QStringLiteral("/backup/Vistemar-2026-03-10-1200.mdb")});
        // Index 0 is the start line and index 1 the first run's summary, so 2 means the backup
        // came straight after the first run.
        QCOMPARE(lines.indexOf(backups.first()), 2); // after the first run
        QVERIFY2(!err.contains(QStringLiteral("daily backup")), qPrintable(err));
    } else {
        QCOMPARE(backups, QStringList());
        // At least two failures, the first attempt plus a retry after a later run, and each names
        // the unusable folder.
        QVERIFY2(err.count(QStringLiteral("daily backup failed: ")) >= 2, qPrintable(err));
        QVERIFY2(err.contains(dir + QStringLiteral("/file/backup")), qPrintable(err));
    }
}

// SIGTERM while a silent server holds a send: the service ends within a few seconds (not the
// minute of the time-out) and the row waits for the next run.
void TestCtlQueue::serveStopsDuringSilentServer()
{
    TSmtpServerSetup setup;
    setup.mode = QStringLiteral("silent");
    TSmtpTestServer server(setup);
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("silent"));
    SetSharedSettings(f, server.Host(), server.PortText());
    const int id = f.AddNtf(f.AddWork(kNow.addDays(2)), 0, kNow.addSecs(-60),
                            QStringLiteral("s@example.test"));
    const TCtl ctl(QFileInfo(f.files.DBFileName).absolutePath());

    QProcess serve;
    ctl.Start(serve, {QStringLiteral("queue"), QStringLiteral("serve"), QStringLiteral("--db"),
                      f.files.DBFileName});
    QElapsedTimer clock;
    clock.start();
    // Waits until the run has taken the row, i.e. a send is in progress against the silent server.
    while (f.Row(id).first != nsProcessing && clock.elapsed() < 30000)
        QTest::qWait(20);
    QCOMPARE(f.Row(id).first, int(nsProcessing));
    // Restarted so the limit below measures only the time from signal to exit.
    clock.restart();
    serve.terminate();
    QVERIFY(serve.waitForFinished(kProcessMs));
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(serve.exitStatus(), QProcess::NormalExit);
    QCOMPARE(serve.exitCode(), 0);
    // Read only after the process ended, so all its output is still buffered.
    QStringList lines;
    QVERIFY(WaitForLine(serve, lines, QStringLiteral("queue serve: stopped")));
    QVERIFY2(lines.contains(QStringLiteral("queue run stopped: 1 due, 0 sent, 0 expired, 0 "
                                           "failed, 0 skipped, 1 left")),
             qPrintable(lines.join(u'\n')));
    // A row cut off mid-send goes back to waiting rather than staying taken.
    QCOMPARE(f.Row(id).first, int(nsWaiting));
}

// The SMTP server is down for one run: the run says so, exits 1 and leaves every row
// waiting; the next run, with the server up, sends each once.
void TestCtlQueue::runWithServerDownThenUp()
{
    TSendRunFixture f(QStringLiteral("down"));
    // Nothing listens here yet. The server started later must answer on the same address and port,
    // since the settings are not changed between the two runs.
    SetSharedSettings(f, OwnLoopbackAddress(), QStringLiteral("25"));
    const int work = f.AddWork(kNow.addDays(2));
    for (int i = 0; i < 3; ++i)
        f.AddNtf(work, 0, kNow.addSecs(-60), QStringLiteral("d%1@example.test").arg(i));
    const TCtl ctl(QFileInfo(f.files.DBFileName).absolutePath());
    const QStringList run{QStringLiteral("queue"), QStringLiteral("run"), QStringLiteral("--db"),
                          f.files.DBFileName};

    // Exit 1, nothing on standard output, and a summary on standard error that says all 3 rows are
    // left waiting and why.
    const test::TProcessResult down = ctl.Run(run);
    QCOMPARE(down.exitCode, 1);
    QCOMPARE(down.out, QString());
    QVERIFY2(down.err.startsWith(QStringLiteral(
                 "queue run ended early: 3 due, 0 sent, 0 expired, 0 failed, 0 skipped, 3 left "
                 "waiting; the SMTP server could not be reached: ")),
             qPrintable(down.err));
    QVERIFY2(down.err.contains(QLatin1String("failed at: connection")), qPrintable(down.err));
    // A connection failure leaves every row waiting, with none marked failed.
    QCOMPARE(f.CountInState(nsWaiting), 3);

    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    // The same command, unchanged, now sends each of the three rows once.
    const test::TProcessResult up = ctl.Run(run);
    QVERIFY2(up.exitCode == 0, qPrintable(up.err));
    QCOMPARE(up.out, QStringLiteral("queue run: 3 due, 3 sent, 0 expired, 0 failed, 0 skipped\n"));
    QCOMPARE(Recipients(server.Stop()),
             QStringList({QStringLiteral("d0@example.test"), QStringLiteral("d1@example.test"),
                          QStringLiteral("d2@example.test")}));
}

// Two commits for each of a thousand rows: the SQLite write-ahead log beside the file stays
// at a few megabytes all along.
void TestCtlQueue::longRunKeepsTheLogSmall()
{
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("log"));
    SetSharedSettings(f, server.Host(), server.PortText());
    // A thousand rows at two commits each gives the run about two thousand commits to write.
    const int rows = 1000;
    const int work = f.AddWork(kNow.addDays(2));
    {
        // One transaction for the setup inserts, so only the run's own commits grow the log.
        TTransaction t(*f.dm->DB);
        for (int i = 0; i < rows; ++i)
            f.AddNtf(work, 0, kNow.addSecs(-60), QStringLiteral("l%1@example.test").arg(i));
        t.Commit();
    }
    const TCtl ctl(QFileInfo(f.files.DBFileName).absolutePath());
    QProcess run;
    ctl.Start(run, {QStringLiteral("queue"), QStringLiteral("run"), QStringLiteral("--db"),
                    f.files.DBFileName});
    // SQLite's write-ahead log sits beside the database under the same name plus "-wal".
    const QFileInfo log(f.files.DBFileName + QStringLiteral("-wal"));
    qint64 largest = 0;
    // Samples the size every 50 ms while the run lives. A peak between samples goes unseen, so
    // `largest` can understate the true maximum.
    while (!run.waitForFinished(50)) {
        QFileInfo now(log);
        // Forces a fresh stat of the file rather than a cached size.
        now.refresh();
        largest = std::max(largest, now.size());
    }
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(f.CountInState(nsSent), rows);
    qInfo("largest log: %lld bytes", largest);
    // 5 * 1024 * 1024 = 5242880 bytes.
    QVERIFY2(largest <= 5 * 1024 * 1024, qPrintable(QString::number(largest)));
}

// A small file system that fills during a run: the run says so in Russian and leaves the
// rows it did not finish waiting; with space freed the next run sends the rest, each once.
// Needs root (a tmpfs of its own).
void TestCtlQueue::fullDiskThenSpaceFreed()
{
    // An 8 MB tmpfs gives the run a file system small enough to fill.
    const QString mountPoint = NewCaseDir(QStringLiteral("tmpfs"));
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=8m"), QStringLiteral("tmpfs"), mountPoint});
    // Without the right to mount, the case is skipped rather than failed.
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit ||
        mount.exitCode() != 0)
        QSKIP("cannot mount a tmpfs (needs root)");
    // Unmounts on every way out of the case, including failed checks after this point. `-l`
    // detaches even while files on it are still open.
    const auto unmount = qScopeGuard([&mountPoint] {
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint});
    });

    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    const QString dbName = mountPoint + QStringLiteral("/Vistemar.mdb");
    // Each fixture below opens the database on the tmpfs rather than a default location.
    const auto workstation = [&dbName] {
        TAppFiles files;
        files.DBFileName = dbName;
        return files;
    };
    {
        // The database and its schema are made before any fixture opens the file.
        TConnection c;
        c.CreateSQLite(dbName);
        Schema::Create(c);
    }
    const int rows = 300;
    QSet<QString> expected;
    {
        // Scoped so this fixture and its transaction are gone before the disk is filled.
        TSendRunFixture f(workstation());
        SetSharedSettings(f, server.Host(), server.PortText());
        const int work = f.AddWork(kNow.addDays(2));
        TTransaction t(*f.dm->DB);
        for (int i = 0; i < rows; ++i) {
            expected << QStringLiteral("f%1@example.test").arg(i);
            f.AddNtf(work, 0, kNow.addSecs(-60), QStringLiteral("f%1@example.test").arg(i));
        }
        t.Commit();
    }
    // All but 150 KB taken.
    const QString fillerName = mountPoint + QStringLiteral("/filler");
    {
        QFile filler(fillerName);
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(64 * 1024, 'x');
        // Writes 64 KiB blocks until a write falls short, i.e. the file system is full.
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        // Gives back 150 * 1024 = 153600 bytes. std::max keeps the size at zero or more if the
        // filler came out smaller than that.
        QVERIFY(QFile::resize(fillerName, std::max<qint64>(0, filler.size() - 150 * 1024)));
    }
    const TCtl ctl(NewCaseDir(QStringLiteral("tmpfs-ws")));
    const QStringList run{QStringLiteral("queue"), QStringLiteral("run"), QStringLiteral("--db"),
                          dbName};
    // The run ends at the first change the disk refuses, or keeps trying a message's outcome
    // until the space is there again.
    QProcess first;
    ctl.Start(first, run);
    QString said;
    // Reads standard error until the run ends or says it is waiting for space, then moves on to
    // free the space.
    while (!first.waitForFinished(100) && !said.contains(QLatin1String("cannot be written yet")))
        said += QString::fromUtf8(first.readAllStandardError());
    // Picks up whatever arrived after the last read in the loop.
    said += QString::fromUtf8(first.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("Нет места на диске")), qPrintable(said));

    // Freeing the space lets a run that is still waiting finish.
    QVERIFY(QFile::remove(fillerName));
    // Covers both outcomes: the run has already ended, or it is still waiting and must end once
    // space is back.
    QVERIFY(first.state() == QProcess::NotRunning || first.waitForFinished(kProcessMs));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    const test::TProcessResult freed = ctl.Run(run);
    QVERIFY2(freed.exitCode == 0, qPrintable(freed.err));
    QVERIFY2(freed.out.startsWith(QStringLiteral("queue run: ")), qPrintable(freed.out));

    // A fresh fixture reopens the tmpfs database to read the final states.
    TSendRunFixture f(workstation());
    QCOMPARE(f.CountInState(nsSent), rows);
    const QStringList recipients = Recipients(server.Stop());
    // Size equal to the row count plus set equality below means each recipient got exactly one
    // message.
    QCOMPARE(recipients.size(), rows);
    QCOMPARE(QSet<QString>(recipients.begin(), recipients.end()), expected);
}

void TestCtlQueue::runSharesQueueWithProgram()
{
    TSmtpTestServer server(TSmtpServerSetup{});
    QVERIFY2(server.Started(), qPrintable(server.ErrorText()));
    TSendRunFixture f(QStringLiteral("shared"));
    SetSharedSettings(f, server.Host(), server.PortText());
    const int rows = 300;
    const int work = f.AddWork(kNow.addDays(2));
    {
        TTransaction t(*f.dm->DB);
        for (int i = 0; i < rows; ++i)
            f.AddNtf(work, 0, kNow.addSecs(-3600), QStringLiteral("p%1@example.test").arg(i),
                     QStringLiteral("Сообщение %1").arg(i));
        t.Commit();
    }
    const TCtl ctl(QFileInfo(f.files.DBFileName).absolutePath());

    // The program's sending thread (with its hand-offs) and the service, at once.
    QProcess program;
    program.setProcessEnvironment(ctl.env);
    // The worker's output goes straight to the test's own console and is not captured.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(BinDir() + QStringLiteral("/tst_sendrun_worker"),
                  {f.files.DBFileName, server.Host(), server.PortText(), QStringLiteral("thread")});
    QProcess service;
    ctl.Start(service, {QStringLiteral("queue"), QStringLiteral("run"), QStringLiteral("--db"),
                        f.files.DBFileName});
    // Both processes are waited for in turn, and each must end normally with exit code 0.
    for (QProcess* p : {&program, &service}) {
        QVERIFY(p->waitForFinished(kProcessMs));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    const QString line = QString::fromUtf8(service.readAllStandardOutput());
    QVERIFY2(line.startsWith(QLatin1String("queue run: ")), qPrintable(line));
    // Only logged. How the rows split between the two processes is not fixed.
    qInfo("service: %s", qPrintable(line.trimmed())); // how the two shared the rows

    QCOMPARE(f.CountInState(nsSent), rows);
    const QList<QJsonObject> messages = Messages(server.Stop());
    QCOMPARE(messages.size(), rows);
    QSet<QString> subjects;
    for (const QJsonObject& m : messages)
        subjects.insert(m.value(QLatin1String("subject")).toString());
    // Three hundred distinct subjects among three hundred messages: every row sent once, none
    // twice.
    QCOMPARE(subjects.size(), rows);
}

VISTEMAR_TEST_MAIN(TestCtlQueue, QCoreApplication)
#include "tst_ctl_queue.moc"
