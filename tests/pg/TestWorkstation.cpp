#include "TestWorkstation.h"

#include "PgTestServer.h"
#include "TestEnv.h"
#include "core/Exceptions.h"
#include "core/SealedSecret.h"
#include "data/Connection.h"
#include "data/DbSettings.h"
#include "data/Schema.h"

namespace vistemar::test {

TAppFiles NewWorkstation(const QString& caseName)
{
    const QString dir = NewCaseDir(caseName);
    TAppFiles files;
    files.ExeDir = BinDir() + u'/';
    files.DBFileName = dir + QStringLiteral("/Vistemar.mdb");
    files.CfgDir = dir + QStringLiteral("/cfg/");
    files.UserCfgDir = dir + QStringLiteral("/user/");
    files.RuntimeDir = dir + QStringLiteral("/run/");
    files.WsIni = std::make_unique<TIniFile>(files.CfgDir + kIniFileName);

    TConnection c;
    if (qEnvironmentVariableIsSet("VISTEMAR_TEST_PG") && !PgAvailable())
        throw EDatabaseError(QStringLiteral("the test server of VISTEMAR_TEST_PG is not running"));
    if (PgAvailable()) {
        const TServerParams server = NewPgDatabase();
        WriteServerDbSettings(*files.WsIni, files.SecretKeyFileName(), server);
        c.ConnectPostgreSQL(server);
    } else {
        c.CreateSQLite(files.DBFileName);
    }
    Schema::Create(c);
    return files;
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
    WriteDbPassword(wsIni, TSealedSecret(secretKeyFileName), server.password);
}

QProcessEnvironment WorkstationEnvironment(const TAppFiles& files)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VISTEMAR_DB"), files.DBFileName);
    env.insert(QStringLiteral("VISTEMAR_CFG_DIR"), files.CfgDir);
    env.insert(QStringLiteral("VISTEMAR_USER_DIR"), files.UserCfgDir);
    env.insert(QStringLiteral("VISTEMAR_RUNTIME_DIR"), files.RuntimeDir);
    env.remove(QStringLiteral("PGPASSWORD"));
    return env;
}

} // namespace vistemar::test
