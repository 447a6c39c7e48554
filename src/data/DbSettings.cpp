/*
 * Reads and writes the "DB" section of a workstation's settings. ReadDbSettings maps the driver
 * name to TDbDriver and fills the server fields, while NamesServer only asks which driver is
 * named. The password passes through TSealedSecret both ways under the key "Pwd". Describe renders
 * the server address, with libpq's environment and defaults filled in.
 */
#include "DbSettings.h"

#include "core/Exceptions.h"
#include "core/IniStore.h"
#include "core/SealedSecret.h"

namespace vistemar {

namespace {
const QString kSection = QStringLiteral("DB");
const QString kPassword = QStringLiteral("Pwd");
} // namespace

QString TServerParams::Describe() const
{
    // What is not set here, libpq takes from its environment variables.
    const auto pick = [](const QString& value, const char* variable, const char* fallback) {
        // A set field wins, then the environment variable, then the fallback. With no host, port
        // 0, no PGHOST or PGPORT and name "salon", this gives "localhost:5432/salon".
        if (!value.isEmpty())
            return value;
        const QString env = qEnvironmentVariable(variable);
        return env.isEmpty() ? QString::fromLatin1(fallback) : env;
    };
    QString text = pick(host, "PGHOST", "localhost");
    text += QLatin1Char(':') + pick(port > 0 ? QString::number(port) : QString(), "PGPORT", "5432");
    QString database = pick(name, "PGDATABASE", "");
    if (database.isEmpty()) // libpq's default: the user's name
        database = pick(user, "PGUSER", "");
    text += QLatin1Char('/') + database;
    return text;
}

TDbSettings ReadDbSettings(const TIniStore* wsIni, const QString& secretKeyFileName)
{
    TDbSettings settings;
    if (!wsIni)
        return settings;
    const QString driver = wsIni->ReadString(kSection, QStringLiteral("Driver")).trimmed();
    // An empty or missing Driver key means SQLite; names ignore case, so "qpsql" selects
    // PostgreSQL too.
    if (driver.isEmpty() || driver.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0 ||
        driver.compare(QLatin1String("QSQLITE"), Qt::CaseInsensitive) == 0) {
        settings.driver = TDbDriver::SQLite;
    } else if (driver.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0 ||
               driver.compare(QLatin1String("QPSQL"), Qt::CaseInsensitive) == 0) {
        settings.driver = TDbDriver::PostgreSQL;
    } else {
        throw EDatabaseError(
            QStringLiteral("Драйвер базы данных \"%1\" не поддерживается (раздел [DB], ключ "
                           "Driver: SQLite или PostgreSQL)")
                .arg(driver));
    }
    TServerParams& s = settings.server;
    s.host = wsIni->ReadString(kSection, QStringLiteral("Host")).trimmed();
    s.port = wsIni->ReadInteger(kSection, QStringLiteral("Port"), 0);
    s.name = wsIni->ReadString(kSection, QStringLiteral("Name")).trimmed();
    s.user = wsIni->ReadString(kSection, QStringLiteral("User")).trimmed();
    // Without a key file name the password stays empty and no sealed value is opened, which
    // NamesServer relies on.
    if (!secretKeyFileName.isEmpty())
        s.password = ReadDbPassword(*wsIni, TSealedSecret(secretKeyFileName));
    return settings;
}

bool NamesServer(const TIniStore* wsIni)
{
    try {
        // Passing no key file keeps the password closed; the catch turns the unknown-driver
        // exception into false.
        return ReadDbSettings(wsIni, QString()).driver == TDbDriver::PostgreSQL;
    } catch (const std::exception&) {
        return false;
    }
}

QString ReadDbPassword(const TIniStore& wsIni, const TSealedSecret& secret)
{
    const QString sealed = wsIni.ReadString(kSection, kPassword).trimmed();
    if (sealed.isEmpty())
        return {};
    // A stored value that Open cannot unseal gives an empty password, not an error.
    return secret.Open(sealed).value_or(QString());
}

void WriteDbPassword(TIniStore& wsIni, const TSealedSecret& secret, const QString& password)
{
    if (password.isEmpty())
        wsIni.DeleteKey(kSection, kPassword);
    else
        wsIni.WriteString(kSection, kPassword, secret.Seal(password));
}

} // namespace vistemar
