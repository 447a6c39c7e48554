// vistemarctl's help as a person asks for it: "help", "help COMMAND", "--help", "-h" and
// "COMMAND --help" print on standard output and exit 0; no arguments or an unknown command
// is a usage error on standard error.

#include "TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

using namespace vistemar;
using namespace Qt::StringLiterals;

// Each row runs vistemarctl and checks its exit code and pieces of both streams. Every row also
// checks that the run made no database file and named no internal setting.
class TestCtlHelp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void help_data();
    void help();
};

void TestCtlHelp::help_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outPart"); // empty: nothing on standard output
    QTest::addColumn<QString>("errPart"); // empty: nothing on standard error

    // The first usage line: it goes to standard output when help is asked for, and to standard
    // error when no arguments are given.
    const QString top = u"usage: vistemarctl COMMAND [ARGS]"_s;
    QTest::newRow("help") << QStringList{u"help"_s} << 0 << top << QString();
    QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << top << QString();
    QTest::newRow("-h") << QStringList{u"-h"_s} << 0 << top << QString();
    QTest::newRow("help init") << QStringList{u"help"_s, u"init"_s} << 0
                               << u"usage: vistemarctl init [--demo]"_s << QString();
    QTest::newRow("init --help (nothing made)")
        << QStringList{u"init"_s, u"--help"_s} << 0 << u"usage: vistemarctl init"_s << QString();
    QTest::newRow("copy -h") << QStringList{u"copy"_s, u"-h"_s} << 0
                             << u"usage: vistemarctl copy FILE"_s << QString();
    // A command's own --help gives that command's text, found here by a phrase of its own.
    QTest::newRow("queue --help: its own text")
        << QStringList{u"queue"_s, u"--help"_s} << 0 << u"every 10 minutes"_s << QString();
    QTest::newRow("help queue") << QStringList{u"help"_s, u"queue"_s} << 0 << u"every 10 minutes"_s
                                << QString();
    // -h after the subcommand still gives the queue help instead of running the queue.
    QTest::newRow("queue run -h (nothing sent)")
        << QStringList{u"queue"_s, u"run"_s, u"-h"_s} << 0 << u"every 10 minutes"_s << QString();
    QTest::newRow("help sendmail")
        << QStringList{u"help"_s, u"sendmail"_s} << 0 << u"--server"_s << QString();
    QTest::newRow("the top-level help names no internal setting")
        << QStringList{u"help"_s} << 0 << u"send them every 10 minutes until SIGTERM"_s
        << QString();
    // No arguments at all exit 2 with the usage text on standard error and nothing on standard
    // output.
    QTest::newRow("no arguments") << QStringList{} << 2 << QString() << top;
    QTest::newRow("help of an unknown command")
        << QStringList{u"help"_s, u"nosuch"_s} << 2 << QString() << u"unknown command \"nosuch\""_s;
    // An unknown command is refused before its --help is looked at.
    QTest::newRow("unknown command") << QStringList{u"nosuch"_s, u"--help"_s} << 2 << QString()
                                     << u"unknown command \"nosuch\""_s;
}

void TestCtlHelp::help()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, outPart);
    QFETCH(QString, errPart);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Were a command run instead of its help, it would make its file here.
    const QString dir = test::NewCaseDir(u"help"_s);
    env.insert(u"VISTEMAR_DB"_s, dir + u"/V.mdb"_s);
    const test::TProcessResult r = test::RunCtl(args, env);
    // Both streams are printed on failure, since the output might have gone to the other one.
    QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
    if (outPart.isEmpty())
        QCOMPARE(r.out, QString());
    else
        QVERIFY2(r.out.contains(outPart), qPrintable(r.out));
    if (errPart.isEmpty())
        QCOMPARE(r.err, QString());
    else
        QVERIFY2(r.err.contains(errPart), qPrintable(r.err));
    // The help must not show the name of the internal setting behind the queue's timing.
    QVERIFY(!r.out.contains(u"NtfInterval"_s));
    QVERIFY(!QFile::exists(dir + u"/V.mdb"_s));
}

VISTEMAR_TEST_MAIN(TestCtlHelp, QCoreApplication)
#include "tst_ctl_help.moc"
