#include "DbSettings.h"

#include "core/Exceptions.h"
#include "core/IniStore.h"

namespace vistemar {

namespace {
const QString kSection = QStringLiteral("DB");
} // namespace

QString TServerParams::Describe() const
{
    // What is not set here, libpq takes from its environment variables.
    const auto pick = [](const QString& value, const char* variable, const char* fallback) {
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

TDbSettings ReadDbSettings(const TIniStore* wsIni)
{
    TDbSettings settings;
    if (!wsIni)
        return settings;
    const QString driver = wsIni->ReadString(kSection, QStringLiteral("Driver")).trimmed();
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
    s.password = ReadDbPassword(*wsIni);
    return settings;
}

QString ReadDbPassword(const TIniStore& /*wsIni*/)
{
    // The sealed store of the workstation's secrets is not part of this build yet; until
    // it is, libpq finds the password in PGPASSWORD or the user's ~/.pgpass.
    return {};
}

} // namespace vistemar
