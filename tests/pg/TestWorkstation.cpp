/*
 * Builds test workstations: a case folder laid out as the program expects, with a database on the
 * PostgreSQL test server or in an SQLite file. newCase chooses the backend and leaves filling the
 * database to a callback. NewWorkstation and NewFirstReleaseWorkstation therefore differ only in
 * whether they create the schema or load a first-release fixture. WriteServerDbSettings records a
 * server database in the workstation file, StoredRows dumps every schema table as comparable text,
 * and WorkstationEnvironment hands the folder's paths to a child process.
 */
#include "TestWorkstation.h"

#include "PgTestServer.h"
#include "TestEnv.h"
#include "core/Exceptions.h"
#include "core/SealedSecret.h"
#include "data/Connection.h"
#include "data/DbSettings.h"
#include "data/Schema.h"

#include <QFile>
#include <QSqlQuery>
#include <functional>

namespace vistemar::test {

namespace {

// A case folder with the workstation file and the user's folder, naming a new database of
// the case: on the test server when there is one (filled by `onServer`), else the SQLite
// file "Vistemar.mdb" of the folder (made by `makeFile`).
TAppFiles newCase(const QString& caseName,
                  const std::function<void(const TServerParams&)>& onServer,
                  const std::function<void(const QString&)>& makeFile)
{
    const QString dir = NewCaseDir(caseName);
    TAppFiles files;
    // The folder paths end in '/' so file names are appended directly.
    files.ExeDir = BinDir() + u'/';
    // DBFileName is set on both backends; on the server branch newCase never creates that file.
    files.DBFileName = dir + QStringLiteral("/Vistemar.mdb");
    files.CfgDir = dir + QStringLiteral("/cfg/");
    files.UserCfgDir = dir + QStringLiteral("/user/");
    files.RuntimeDir = dir + QStringLiteral("/run/");
    files.WsIni = std::make_unique<TIniFile>(files.CfgDir + kIniFileName);

    // PgAvailable reads the state file anew each time, so this check and the branch below each
    // read it.
    if (qEnvironmentVariableIsSet("VISTEMAR_TEST_PG") && !PgAvailable())
        throw EDatabaseError(QStringLiteral("the test server of VISTEMAR_TEST_PG is not running"));
    if (PgAvailable()) {
        const TServerParams server = NewPgDatabase();
        // The settings are written before onServer fills the database, with the key file path
        // TAppFiles gives for this folder.
        WriteServerDbSettings(*files.WsIni, files.SecretKeyFileName(), server);
        onServer(server);
    } else {
        // makeFile receives only the path and must create the file itself.
        makeFile(files.DBFileName);
    }
    return files;
}

} // namespace

TAppFiles NewWorkstation(const QString& caseName)
{
    return newCase(
        caseName,
        [](const TServerParams& server) {
            TConnection c;
            c.ConnectPostgreSQL(server);
            Schema::Create(c);
        },
        [](const QString& file) {
            TConnection c;
            c.CreateSQLite(file);
            Schema::Create(c);
        });
}

TAppFiles NewFirstReleaseWorkstation(const QString& caseName)
{
    const QString fixtures = SourceDir() + QStringLiteral("/data/fixtures/");
    return newCase(
        caseName,
        [&fixtures](const TServerParams& server) {
            QFile dump(fixtures + QStringLiteral("release1-pg.sql"));
            if (!dump.open(QIODevice::ReadOnly))
                throw EFileError(dump.fileName() + QStringLiteral(": ") + dump.errorString());
            // The dump is read whole and decoded as UTF-8, then run as one script.
            ExecutePgScript(server, QString::fromUtf8(dump.readAll()));
        },
        [&fixtures](const QString& file) {
            // QFile::copy fails when the target exists and copies the source's permissions, so
            // owner read and write are set for the program to update the copy.
            if (!QFile::copy(fixtures + QStringLiteral("release1.mdb"), file) ||
                !QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw EFileError(QStringLiteral("cannot copy the fixture to ") + file);
        });
}

QStringList StoredRows(TConnection& connection)
{
    QStringList out;
    // Tables come in Schema::Tables() order, so two databases with equal content give equal lists.
    for (const auto& [table, fields] : Schema::Tables()) {
        if (!connection.TableExists(table)) {
            out << table + QStringLiteral(" missing");
            continue;
        }
        QStringList names;
        for (const TFieldDef& f : fields)
            names << QStringLiteral("CAST(%1 AS VARCHAR(4000))").arg(f.name);
        QSqlQuery q = connection.Execute(
            QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                .arg(names.join(QStringLiteral(", ")), table, fields.first().name));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < fields.size(); ++i)
                values << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            out << table + QLatin1Char('|') + values.join(QLatin1Char('|'));
        }
    }
    return out;
}

void WriteServerDbSettings(TIniStore& wsIni, const QString& secretKeyFileName,
                           const TServerParams& server)
{
    const QString db = QStringLiteral("DB");
    wsIni.WriteString(db, QStringLiteral("Driver"), QStringLiteral("PostgreSQL"));
    wsIni.WriteString(db, QStringLiteral("Host"), server.host);
    wsIni.WriteInteger(db, QStringLiteral("Port"), server.port);
    wsIni.WriteString(db, QStringLiteral("Name"), server.name);
    wsIni.WriteString(db, QStringLiteral("User"), server.user);
    // The password goes through WriteDbPassword with a TSealedSecret built from the given key
    // file, not as a plain WriteString.
    WriteDbPassword(wsIni, TSealedSecret(secretKeyFileName), server.password);
}

QProcessEnvironment WorkstationEnvironment(const TAppFiles& files)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The paths travel as variables, so the child needs no arguments; VISTEMAR_RUNTIME_DIR also
    // passes the run folder.
    env.insert(QStringLiteral("VISTEMAR_DB"), files.DBFileName);
    env.insert(QStringLiteral("VISTEMAR_CFG_DIR"), files.CfgDir);
    env.insert(QStringLiteral("VISTEMAR_USER_DIR"), files.UserCfgDir);
    env.insert(QStringLiteral("VISTEMAR_RUNTIME_DIR"), files.RuntimeDir);
    // The copy drops PGPASSWORD, which NewPgDatabase put into this process's environment.
    env.remove(QStringLiteral("PGPASSWORD"));
    return env;
}

} // namespace vistemar::test
