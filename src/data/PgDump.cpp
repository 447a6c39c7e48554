/*
 * Runs pg_dump and pg_restore as child processes for archives in the custom format. run finds the
 * tool on PATH, passes the password only through PGPASSWORD in the child's environment, and waits
 * with no time limit; on any failure it throws EDatabaseError carrying the tool's standard error.
 * Dump and Restore address the server through the connection string built by connInfo. Tables,
 * Rows and Version only read an archive file, from pg_restore's list and data-only output, and
 * Version is built on Tables and Rows.
 */
#include "PgDump.h"

#include "core/Exceptions.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace vistemar::PgDump {

namespace {

// Escapes backslashes before quotes, so the added escapes are not doubled again: a'b becomes
// 'a\'b', and a\b becomes 'a\\b'.
QString quoted(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// libpq's connection string of the server; what it leaves out libpq takes from PGHOST...
QString connInfo(const TServerParams& server)
{
    // A 10-second connection timeout is always sent, so an unreachable host fails instead of
    // hanging the unbounded wait in run.
    QStringList parts{QStringLiteral("connect_timeout=10")};
    if (!server.host.isEmpty())
        parts << QStringLiteral("host=") + quoted(server.host);
    // A port of 0 or less is left out.
    if (server.port > 0)
        parts << QStringLiteral("port=%1").arg(server.port);
    if (!server.name.isEmpty())
        parts << QStringLiteral("dbname=") + quoted(server.name);
    if (!server.user.isEmpty())
        parts << QStringLiteral("user=") + quoted(server.user);
    return parts.join(QLatin1Char(' '));
}

// Runs the tool and returns its standard output; throws with its standard error.
QByteArray run(const QString& tool, const QStringList& args, const TServerParams* server = nullptr)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        throw EDatabaseError(QStringLiteral("программа %1 не установлена (пакет "
                                            "postgresql-client)")
                                 .arg(tool));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (server && !server->password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server->password);
    p.setProcessEnvironment(env);
    p.start(program, args);
    // With its input closed, a tool that reads stdin sees end of input at once instead of
    // blocking.
    p.closeWriteChannel();
    // A crash counts as a failure just as a nonzero exit code does.
    if (!p.waitForStarted(-1) || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        throw EDatabaseError(QStringLiteral("%1: %2").arg(
            tool, err.isEmpty() ? p.errorString() : err.section(QLatin1Char('\n'), 0, 2)));
    }
    return p.readAllStandardOutput();
}

} // namespace

bool Available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pg_dump")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pg_restore")).isEmpty();
}

bool IsDump(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "PGDMP";
}

void Dump(const TServerParams& server, const QString& file)
{
    // --no-password makes pg_dump fail rather than prompt when PGPASSWORD is missing or wrong.
    run(QStringLiteral("pg_dump"),
        {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
         QStringLiteral("--file=") + file, QStringLiteral("--dbname=") + connInfo(server)},
        &server);
}

QStringList Tables(const QString& file)
{
    // Lines of the list: "215; 1259 16390 TABLE public tbmstr owner".
    const QStringList lines =
        QString::fromUtf8(run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}))
            .split(QLatin1Char('\n'));
    QStringList tables;
    for (const QString& line : lines) {
        // For the sample line the words are "215;", "1259", "16390", "TABLE", "public" and
        // "tbmstr", so index 3 is the kind, 4 the schema and 5 the name. The trailing empty line
        // has fewer than six words and is skipped.
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() >= 6 && words.at(3) == QLatin1String("TABLE") &&
            words.at(4) == QLatin1String("public"))
            tables << words.at(5).toLower();
    }
    return tables;
}

QStringList Rows(const QString& file, const QString& table)
{
    // The data as SQL text: "COPY public.t (...) FROM stdin;", the rows, then "\.".
    const QStringList lines = QString::fromUtf8(run(QStringLiteral("pg_restore"),
                                                    {QStringLiteral("--data-only"),
                                                     QStringLiteral("--table=") + table.toLower(),
                                                     QStringLiteral("--file=-"), file}))
                                  .split(QLatin1Char('\n'));
    QStringList rows;
    bool inData = false;
    for (const QString& line : lines) {
        // Only the lines between a COPY header and its "\." terminator are kept, without those two
        // lines themselves.
        if (line.startsWith(QLatin1String("COPY ")))
            inData = true;
        else if (line == QLatin1String("\\."))
            inData = false;
        else if (inData)
            rows << line;
    }
    return rows;
}

int Version(const QString& file)
{
    // An archive without a tbver table reports version 1.
    if (!Tables(file).contains(QStringLiteral("tbver")))
        return 1;
    const QStringList rows = Rows(file, QStringLiteral("tbVer"));
    // Takes the first tab-separated field of the first row; a field that is not a number gives 0.
    return rows.isEmpty() ? 1 : rows.first().section(QLatin1Char('\t'), 0, 0).toInt();
}

void Restore(const TServerParams& server, const QString& file)
{
    // --clean with --if-exists drops each object before recreating it without failing on absent
    // ones. --single-transaction with --exit-on-error rolls the whole restore back on the first
    // error.
    run(QStringLiteral("pg_restore"),
        {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--no-owner"),
         QStringLiteral("--no-privileges"), QStringLiteral("--single-transaction"),
         QStringLiteral("--exit-on-error"), QStringLiteral("--no-password"),
         QStringLiteral("--dbname=") + connInfo(server), file},
        &server);
}

} // namespace vistemar::PgDump
