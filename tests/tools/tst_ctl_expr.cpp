// vistemarctl eval and expand run as a separate process, in a Russian and a C locale
// taken from LC_ALL/LANG as a user's shell would give them.

#include "TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

using namespace vistemar;
using namespace Qt::StringLiterals;

// Each row of run_data is one run of vistemarctl, checked on its exit code, its whole standard
// output and a piece of its standard error.
class TestCtlExpr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void run_data();
    void run();
};

void TestCtlExpr::run_data()
{
    // The locale goes into both LC_ALL and LANG of the child process, so the tool's formatting of
    // numbers and dates follows it.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("args"); // "@FILE" stands for a file holding the input
    // Text for the tool's standard input, or for the file when the arguments hold "@FILE"; an
    // empty input still ends standard input at once.
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("exitCode");
    // Compared whole, including the newline that eval prints after the value and its type.
    QTest::addColumn<QString>("out");
    // Empty means standard error must be empty; otherwise standard error need only contain this
    // text.
    QTest::addColumn<QString>("errPart");

    const QString ru = u"ru_RU.UTF-8"_s;
    const QString c = u"C.UTF-8"_s;
    // Options shared by the expand rows; the begin in "yyyy-MM-dd HH:mm" form comes back split
    // into [wrkbgndate] and [wrkbgntime], and name and telephone as [clntnm] and [clnttel].
    const QStringList work{u"--name"_s,    u"Анна"_s,    u"--tel"_s,
                           u"555-01-02"_s, u"--begin"_s, u"2021-07-05 09:30"_s};

    // The result is written with the locale's separator: a comma under the Russian locale, a point
    // under C in the next row. The expression's separator in each of these two rows is the other
    // one, and both rows still give 2.5.
    QTest::newRow("eval ru separator") << ru << QStringList{u"eval"_s, u"1.5+1"_s} << QString() << 0
                                       << u"2,5 (floating number)\n"_s << QString();
    QTest::newRow("eval C separator") << c << QStringList{u"eval"_s, u"1,5+1"_s} << QString() << 0
                                      << u"2.5 (floating number)\n"_s << QString();
    // Multiplication binds first: 3*4 is 12, plus 2 gives 14.
    QTest::newRow("eval levels") << ru << QStringList{u"eval"_s, u"2+3*4"_s} << QString() << 0
                                 << u"14 (floating number)\n"_s << QString();
    QTest::newRow("eval leading minus") << c << QStringList{u"eval"_s, u"-5+2"_s} << QString() << 0
                                        << u"-3 (floating number)\n"_s << QString();
    // A comparison gives an integer, 0 for false.
    QTest::newRow("eval comparison") << c << QStringList{u"eval"_s, u"2 <> 2"_s} << QString() << 0
                                     << u"0 (integer)\n"_s << QString();
    QTest::newRow("eval STR(TRUE)") << c << QStringList{u"eval"_s, u"STR(TRUE)"_s} << QString() << 0
                                    << u"True (text)\n"_s << QString();
    // COPY counts characters, not UTF-8 bytes: three letters from position 2 of "Привет" give
    // "рив".
    QTest::newRow("eval Cyrillic COPY") << ru << QStringList{u"eval"_s, u"COPY('Привет', 2, 3)"_s}
                                        << QString() << 0 << u"рив (text)\n"_s << QString();
    // The date is read in the locale's day.month.year order and printed back in it.
    QTest::newRow("eval date in locale")
        << ru << QStringList{u"eval"_s, u"STRTODATE('05.07.2021')"_s} << QString() << 0
        << u"05.07.2021 (date-time)\n"_s << QString();
    // An unknown identifier evaluates to Null, and nothing goes to standard error.
    QTest::newRow("eval name is Null")
        << c << QStringList{u"eval"_s, u"name"_s} << QString() << 0 << u"Null\n"_s << QString();
    // --trace reports each function call on standard error, the array reference a[1] as a call of
    // GETARRAY; arguments keep the space after their comma, and a fourth, empty argument follows.
    QTest::newRow("eval trace") << c << QStringList{u"eval"_s, u"--trace"_s, u"foo(1, 2) + a[1]"_s}
                                << QString() << 0 << u"Null\n"_s
                                << u"OnFunctionCall(\"FOO\", \"1\", \" 2\", \"\")\n"
                                   "OnFunctionCall(\"GETARRAY\", \"a\", \" 1\", \"\")\n"_s;
    // A malformed expression exits 1, and the message starts with "error: ".
    QTest::newRow("eval error") << c << QStringList{u"eval"_s, u"1.2.3"_s} << QString() << 1
                                << QString() << u"error: "_s;
    // The "error: " prefix is expected even where no message text follows it.
    QTest::newRow("eval error without message")
        << c << QStringList{u"eval"_s, u"(1+2"_s} << QString() << 1 << QString() << u"error: "_s;
    // eval without an expression is a usage error: exit 2 and usage text on standard error.
    QTest::newRow("eval usage") << c << QStringList{u"eval"_s} << QString() << 2 << QString()
                                << u"usage"_s;

    // With no file argument, expand reads the template from standard input; the begin date comes
    // out in the Russian day.month.year form.
    QTest::newRow("expand stdin ru")
        << ru << QStringList{u"expand"_s} + work
        << u"Здравствуйте, [clntnm]!\n[wrkbgndate] в [wrkbgntime], [clnttel]\n"_s << 0
        << u"Здравствуйте, Анна!\n05.07.2021 в 09:30, 555-01-02\n"_s << QString();
    QTest::newRow("expand file C")
        << c << QStringList{u"expand"_s} + work + QStringList{u"@FILE"_s}
        << u"[COPY(clntnm, 1, 2)] [1.5+1]"_s << 0 << u"Ан 2.5"_s << QString();
    QTest::newRow("expand file ru")
        << ru << QStringList{u"expand"_s, u"@FILE"_s} << u"[1.5+1]"_s << 0 << u"2,5"_s << QString();
    // With no options, name and telephone expand to nothing, date and time to "-", and an unknown
    // field such as [name] stays as written.
    QTest::newRow("expand absent values")
        << c << QStringList{u"expand"_s}
        << u"<[clntnm]|[clnttel]|[wrkbgndate]|[wrkbgntime]|[name]>"_s << 0 << u"<||-|-|[name]>"_s
        << QString();
    // --master fills [mstrnm]; --end is given in the --option=value form, and only its time part
    // is used by [wrkendtime].
    QTest::newRow("expand master and end")
        << ru
        << QStringList{u"expand"_s, u"--master"_s, u"Иванова Анна"_s, u"--end=2021-07-05 10:30"_s}
        << u"[mstrnm], до [wrkendtime]"_s << 0 << u"Иванова Анна, до 10:30"_s << QString();
    // An end without a date is refused with exit 2, and the message names the option.
    QTest::newRow("expand bad end") << c << QStringList{u"expand"_s, u"--end"_s, u"10:30"_s}
                                    << QString() << 2 << QString() << u"--end"_s;
    QTest::newRow("expand option=value") << c << QStringList{u"expand"_s, u"--name=Anna"_s}
                                         << u"[clntnm]"_s << 0 << u"Anna"_s << QString();
    QTest::newRow("expand bad begin")
        << c << QStringList{u"expand"_s, u"--begin"_s, u"05.07.2021"_s} << QString() << 2
        << QString() << u"--begin"_s;
    // A template file that cannot be read exits 1, not the usage code 2.
    QTest::newRow("expand missing file")
        << c << QStringList{u"expand"_s, u"/nonexistent/tmpl.txt"_s} << QString() << 1 << QString()
        << u"cannot read"_s;
}

void TestCtlExpr::run()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, errPart);

    // A "@FILE" placeholder is swapped for a real file holding the input.
    const qsizetype fileArg = args.indexOf(u"@FILE"_s);
    if (fileArg >= 0) {
        const QString path = test::NewCaseDir(u"ctl"_s) + u"/template.txt"_s;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(input.toUtf8());
        file.close();
        args[fileArg] = path;
        // Cleared so the same text is not also sent on standard input.
        input.clear();
    }

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL and LANG both take the row's locale, and LANGUAGE is removed so nothing else in the
    // environment can change the tool's language.
    env.insert(u"LC_ALL"_s, locale);
    env.insert(u"LANG"_s, locale);
    env.remove(u"LANGUAGE"_s);
    process.setProcessEnvironment(env);
    process.start(test::BinDir() + u"/vistemarctl"_s, args);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    // Writing the input and then closing the write channel gives the tool end of file, so a run
    // that reads standard input cannot hang waiting for more.
    process.write(input.toUtf8());
    process.closeWriteChannel();
    // The test fails if the tool has not finished within 60 seconds.
    QVERIFY(process.waitForFinished(60000));

    const QString stdoutText = QString::fromUtf8(process.readAllStandardOutput());
    const QString stderrText = QString::fromUtf8(process.readAllStandardError());
    // A crash gives CrashExit and fails here, before the exit code is looked at.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Standard error is printed when the exit code differs, since it usually says why.
    QVERIFY2(process.exitCode() == exitCode, qPrintable(stderrText));
    QCOMPARE(stdoutText, out);
    if (errPart.isEmpty())
        QCOMPARE(stderrText, QString());
    else
        QVERIFY2(stderrText.contains(errPart), qPrintable(stderrText));
}

VISTEMAR_TEST_MAIN(TestCtlExpr, QCoreApplication)
#include "tst_ctl_expr.moc"
