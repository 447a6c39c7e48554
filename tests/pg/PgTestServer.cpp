/*
 * Connects the tests to a PostgreSQL test server described by a key=value state file whose path is
 * in VISTEMAR_TEST_PG, which each call reads afresh. PgAvailable and PgRole read the test role's
 * host, port, user and password from that file. NewPgDatabase logs in as the ADMIN role through
 * SOCKET to make or empty the process's single database, then hands back the role's parameters for
 * it. ExecutePgScript runs a script on a named Qt connection that lasts only for the call, and the
 * restart, halt and resume calls run pg/pgcluster.sh with the state file.
 */
#include "PgTestServer.h"

#include "TestEnv.h"
#include "core/Exceptions.h"
#include "data/Connection.h"
#include "data/ServerLink.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace vistemar::test {

namespace {

QString stateFile()
{
    return qEnvironmentVariable("VISTEMAR_TEST_PG");
}

QHash<QString, QString> readState()
{
    QHash<QString, QString> state;
    QFile file(stateFile());
    // With no variable set, or a file that cannot be opened, the empty hash makes PgAvailable
    // false and NewPgDatabase throw.
    if (stateFile().isEmpty() || !file.open(QIODevice::ReadOnly))
        return state;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        // Each line is split at its first '='; a line without '=', or starting with one, is
        // skipped, and a repeated key keeps its last value, e.g. "PORT=5433" gives PORT → "5433".
        if (eq > 0)
            state.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return state;
}

} // namespace

bool PgAvailable()
{
    // Only PORT decides, so a file with other keys but no PORT counts as no server.
    return !readState().value(QStringLiteral("PORT")).isEmpty();
}

TServerParams PgRole()
{
    const QHash<QString, QString> state = readState();
    TServerParams p;
    p.host = state.value(QStringLiteral("HOST"));
    p.port = state.value(QStringLiteral("PORT")).toInt();
    p.user = state.value(QStringLiteral("USER"));
    p.password = state.value(QStringLiteral("PASSWORD"));
    return p;
}

TServerParams NewPgDatabase()
{
    const QHash<QString, QString> state = readState();
    if (state.isEmpty())
        throw EDatabaseError(QStringLiteral("no test server (VISTEMAR_TEST_PG)"));
    TServerParams admin;
    // The admin reaches the server through the SOCKET entry as its host, not the TCP host the test
    // role gets.
    admin.host = state.value(QStringLiteral("SOCKET"));
    admin.port = state.value(QStringLiteral("PORT")).toInt();
    admin.user = state.value(QStringLiteral("ADMIN"));

    // One database per test process, emptied for each case: much quicker than a new one.
    static QString name;
    TServerParams p = PgRole();
    TConnection c;
    if (name.isEmpty()) {
        // QUuid::Id128 gives 32 lowercase hex digits without braces or dashes; the first 16 after
        // "vt_" make a name usable unquoted in SQL.
        name = QStringLiteral("vt_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        // CREATE DATABASE has to be issued from another database, so the first call connects to
        // postgres.
        admin.name = QStringLiteral("postgres");
        c.ConnectPostgreSQL(admin);
        c.Execute(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, p.user));
    } else {
        admin.name = name;
        c.ConnectPostgreSQL(admin);
        // Hides the notices DROP ... CASCADE would print for each object it drops.
        c.Execute(QStringLiteral("SET client_min_messages = warning"));
        c.Execute(QStringLiteral("DROP SCHEMA public CASCADE"));
        // Recreating public owned by the test role lets that role create the tables again.
        c.Execute(QStringLiteral("CREATE SCHEMA public AUTHORIZATION %1").arg(p.user));
    }
    p.name = name;
    // qputenv changes the whole process, so later libpq connections here find the password.
    qputenv("PGPASSWORD", p.password.toUtf8());
    return p;
}

void ExecutePgScript(const TServerParams& server, const QString& script)
{
    const QString name = QStringLiteral("vistemar-test-script");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        SetServerParams(db, server, 10);
        QString error;
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            // The whole script goes as one exec with no bound values, so its several statements
            // reach the server unsplit.
            if (!q.exec(script))
                error = q.lastError().text();
        }
        db.close();
        if (!error.isEmpty()) {
            QSqlDatabase::removeDatabase(name);
            throw EDatabaseError(error);
        }
    }
    QSqlDatabase::removeDatabase(name);
}

namespace {

bool runCluster(const char* command)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    // The script gets the command word and the state file's path as its two arguments.
    script.start(SourceDir() + QStringLiteral("/pg/pgcluster.sh"),
                 {QString::fromLatin1(command), stateFile()});
    // Waits up to 120000 ms (two minutes); a script that fails to start, times out, crashes or
    // exits non-zero gives false.
    return script.waitForFinished(120000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

} // namespace

bool RestartPg()
{
    return runCluster("restart");
}

bool HaltPg()
{
    return runCluster("halt");
}

bool ResumePg()
{
    return runCluster("resume");
}

} // namespace vistemar::test
