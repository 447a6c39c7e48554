// The workstation file as the users and programs of one computer share it: what vistemarctl
// stores while the program runs survives the settings window, a window closed without
// changes writes nothing, and two system users of one group take turns writing the file in
// the machine-wide folder.

#include "DbFixture.h"
#include "TestEnv.h"
#include "core/NtfSettings.h"
#include "core/SealedSecret.h"
#include "data/DbSettings.h"
#include "ui/frm_Cfg.h"
#include "ui/frm_DMUi.h"
#include "ui/frm_Main.h" // completes the main window pointer that frm_DMUi.h keeps

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vistemar;

namespace {

const QString kNtf = QStringLiteral("Ntf");

// The program on a workstation folder (data module and settings window, as start-up makes
// them), and vistemarctl on the same folders.
struct Workstation
{
    QString dir;
    TAppFiles files;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TDMUi> ui;
    std::unique_ptr<TfrmCfg> frmCfg;

    explicit Workstation(const QString& caseName)
        : dir(test::NewCaseDir(caseName))
    {
        files.DBFileName = test::NewDatabase(caseName + QStringLiteral("-db"));
        files.CfgDir = dir + QStringLiteral("/cfg/");
        files.UserCfgDir = dir + QStringLiteral("/user/");
    }
    ~Workstation()
    {
        frmCfg.reset();
        ui.reset();
        dm.reset();
    }
    void Start()
    {
        files.WsIni = std::make_unique<TIniFile>(files.CfgDir + kIniFileName);
        dm = test::OpenDataModule(files);
        ui = std::make_unique<TDMUi>(*dm);
        frmCfg = std::make_unique<TfrmCfg>(*dm, *ui);
    }
    QString IniFile() const { return files.CfgDir + kIniFileName; }

    test::TProcessResult Ctl(const QStringList& args, const QByteArray& input) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VISTEMAR_CFG_DIR"), files.CfgDir);
        env.insert(QStringLiteral("VISTEMAR_USER_DIR"), files.UserCfgDir);
        env.insert(QStringLiteral("VISTEMAR_DB"), files.DBFileName);
        return test::RunCtl(args, env, input);
    }

    // What the file holds now, opened with the user's key.
    QString SmtpPassword() const
    {
        const TIniFile ini(IniFile());
        return TSealedSecret(files.SecretKeyFileName())
            .Open(ini.ReadString(kNtf, QStringLiteral("SMTPPwd")))
            .value_or(QStringLiteral("<none>"));
    }
    QString DbPassword() const
    {
        const TIniFile ini(IniFile());
        return ReadDbPassword(ini, TSealedSecret(files.SecretKeyFileName()));
    }

    // Opens the settings window, runs `inside` while it is open, and closes it.
    void WithWindowOpen(const std::function<void()>& inside)
    {
        QTimer::singleShot(0, frmCfg.get(), [this, inside] {
            inside();
            frmCfg->close();
        });
        frmCfg->ShowModal();
    }
};

ino_t inode(const QString& fileName)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestWsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedFromTheCommandLineSurvivesTheWindow_data();
    void storedFromTheCommandLineSurvivesTheWindow();
    void closingWithoutChangesWritesNothing();
    void twoUsersOfOneGroupTakeTurns();
};

void TestWsFile::storedFromTheCommandLineSurvivesTheWindow_data()
{
    QTest::addColumn<QString>("command"); // "queue password" or "dbpassword"
    QTest::addColumn<bool>("whileOpen");  // stored while the window is open, else before
    QTest::addColumn<QString>("typed");   // typed into the password field, or nothing
    QTest::newRow("SMTP password, before the window opens")
        << QStringLiteral("queue password") << false << QString();
    QTest::newRow("SMTP password, while the window is open")
        << QStringLiteral("queue password") << true << QString();
    QTest::newRow("database password, while the window is open")
        << QStringLiteral("dbpassword") << true << QString();
    QTest::newRow("a password typed in the window wins")
        << QStringLiteral("queue password") << true << QStringLiteral("typed-Пароль");
}

void TestWsFile::storedFromTheCommandLineSurvivesTheWindow()
{
    QFETCH(QString, command);
    QFETCH(bool, whileOpen);
    QFETCH(QString, typed);
    Workstation ws(QStringLiteral("survives"));
    QCOMPARE(ws.Ctl({QStringLiteral("queue"), QStringLiteral("password")}, "old-Secret\n").exitCode,
             0);
    ws.Start(); // the program runs with the old password
    QCOMPARE(ws.frmCfg->edSMTPPwd->text(), QStringLiteral("old-Secret"));

    const bool smtp = command == QLatin1String("queue password");
    const QByteArray input = "new-Secret-Пароль\n";
    const auto store = [&] {
        const test::TProcessResult r = ws.Ctl(command.split(QLatin1Char(' ')), input);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    };
    if (!whileOpen)
        store();
    QString shown;
    ws.WithWindowOpen([&] {
        shown = ws.frmCfg->edSMTPPwd->text();
        if (whileOpen)
            store();
        if (!typed.isEmpty())
            ws.frmCfg->edSMTPPwd->setText(typed);
    });
    const QString stored = QStringLiteral("new-Secret-Пароль");
    if (!smtp) {
        QCOMPARE(ws.DbPassword(), stored);
        QCOMPARE(ws.SmtpPassword(), QStringLiteral("old-Secret"));
        return;
    }
    // The window showed what the file held when it opened.
    QCOMPARE(shown, whileOpen ? QStringLiteral("old-Secret") : stored);
    const QString expected = typed.isEmpty() ? stored : typed;
    QCOMPARE(ws.SmtpPassword(), expected);
    // The window and the sending runs now use what the file holds.
    QCOMPARE(ws.frmCfg->edSMTPPwd->text(), expected);
    QCOMPARE(ws.dm->SmtpSettings().SMTPPwd, expected);
}

void TestWsFile::closingWithoutChangesWritesNothing()
{
    Workstation ws(QStringLiteral("nochange"));
    ws.Start();
    ws.WithWindowOpen([&ws] { ws.frmCfg->edSMTPPwd->setText(QStringLiteral("Secret-1")); });
    const ino_t written = inode(ws.IniFile());
    QVERIFY(written != 0);
    const QString sealed = TIniFile(ws.IniFile()).ReadString(kNtf, QStringLiteral("SMTPPwd"));
    // Opening and closing again, with and without OK: the file is not replaced, and the
    // unchanged password is not sealed afresh.
    ws.WithWindowOpen([] {});
    ws.WithWindowOpen([&ws] { ws.frmCfg->btOK->click(); });
    QCOMPARE(inode(ws.IniFile()), written);
    QCOMPARE(TIniFile(ws.IniFile()).ReadString(kNtf, QStringLiteral("SMTPPwd")), sealed);
    QCOMPARE(ws.SmtpPassword(), QStringLiteral("Secret-1"));
}

void TestWsFile::twoUsersOfOneGroupTakeTurns()
{
    if (::geteuid() != 0)
        QSKIP("makes two system users of one group for the test; run the test as root");
    // Names of this run's own, removed at the end.
    const QString tag = QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    const QString group = QStringLiteral("vtg") + tag;
    const QStringList users{QStringLiteral("vta") + tag, QStringLiteral("vtb") + tag};
    const auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    };
    const auto cleanup = qScopeGuard([&] {
        for (const QString& user : users)
            run(QStringLiteral("userdel"), {user});
        run(QStringLiteral("groupdel"), {group});
    });
    QVERIFY(run(QStringLiteral("groupadd"), {QStringLiteral("--system"), group}));
    for (const QString& user : users)
        QVERIFY(run(QStringLiteral("useradd"),
                    {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                     QStringLiteral("--gid"), group, QStringLiteral("--shell"),
                     QStringLiteral("/usr/sbin/nologin"), user}));

    // The machine-wide folder as the package makes it: root's, the group's, 2770.
    const QString dir = test::NewCaseDir(QStringLiteral("twousers"));
    for (const QString& d : {test::TempDir(), dir})
        QCOMPARE(::chmod(QFile::encodeName(d).constData(), 0711), 0);
    const QString shared = dir + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(shared));
    const struct group* g = ::getgrnam(group.toLocal8Bit().constData());
    QVERIFY(g);
    const gid_t gid = g->gr_gid;
    QCOMPARE(::chown(QFile::encodeName(shared).constData(), 0, gid), 0);
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 02770), 0);

    // Each user stores a password with vistemarctl, in turn, with the usual mask 022.
    const auto store = [&](const QString& user, const QStringList& args) {
        const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
        if (!pw)
            return QStringLiteral("no user ") + user;
        const uid_t uid = pw->pw_uid;
        const QString home = dir + QLatin1Char('/') + user;
        QDir().mkpath(home);
        ::chown(QFile::encodeName(home).constData(), uid, gid);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VISTEMAR_CFG_DIR"), shared);
        env.insert(QStringLiteral("VISTEMAR_USER_DIR"), home);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setChildProcessModifier([uid, gid] {
            if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(127);
            ::umask(022);
        });
        p.start(test::BinDir() + QStringLiteral("/vistemarctl"), args);
        p.write("Secret-of-" + user.toUtf8() + "\n");
        p.closeWriteChannel();
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return QStringLiteral("vistemarctl did not finish");
        return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
    };
    const QStringList smtp{QStringLiteral("queue"), QStringLiteral("password")};
    const QStringList db{QStringLiteral("dbpassword")};
    QCOMPARE(store(users.at(0), smtp), QString());
    QCOMPARE(store(users.at(1), db), QString()); // "Не удалось записать файл" before
    QCOMPARE(store(users.at(0), db), QString());

    const QString ini = shared + QStringLiteral("/Vistemar.ini");
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(ini).constData(), &st), 0);
    QCOMPARE(st.st_gid, gid);                  // the folder's group
    QCOMPARE(st.st_mode & 0060, mode_t(0060)); // which may read and write it
    // Both users' values are there: the first user's SMTP password and its last database
    // password, each sealed for that user.
    const TIniFile file(ini);
    QVERIFY(!file.ReadString(kNtf, QStringLiteral("SMTPPwd")).isEmpty());
    QVERIFY(!file.ReadString(QStringLiteral("DB"), QStringLiteral("Pwd")).isEmpty());
}

VISTEMAR_TEST_MAIN(TestWsFile, QApplication)
#include "tst_wsfile.moc"
