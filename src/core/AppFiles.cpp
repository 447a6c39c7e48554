/*
 * Works out the program's directories and files from the executable's location and from
 * environment variables, each of which overrides a default. withSeparator makes every directory
 * absolute, cleaned and ending in '/', so file names can be appended directly. LoadTimeTearDown
 * writes the workstation settings back and clears the paths.
 */
#include "AppFiles.h"

#include "Exceptions.h"

#include <QDir>
#include <QFileInfo>

namespace vistemar {

namespace {

QString withSeparator(QString dir)
{
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString envPath(const char* name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

QString DataDir(const QString& exeDir, const QString& machineDir)
{
    // A program under /usr/ keeps its data in machineDir; anywhere else, such as /opt/x/, the data
    // sits beside the executable.
    return exeDir.startsWith(QLatin1String("/usr/")) ? machineDir : exeDir;
}

QString ProgramDir()
{
    // /proc/self/exe resolves to the running executable; when it cannot be read, the current
    // directory is used instead.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString exe = self.canonicalFilePath();
    if (!exe.isEmpty())
        return withSeparator(QFileInfo(exe).absolutePath());
    return withSeparator(QDir::currentPath());
}

TAppFiles LoadTimeSetup()
{
    TAppFiles files;
    files.ExeDir = ProgramDir();

    const QString dataDir = DataDir(files.ExeDir);
    const QString db = envPath("VISTEMAR_DB");
    files.DBFileName = db.isEmpty() ? dataDir + kDBFileName : QFileInfo(db).absoluteFilePath();

    const QString cfg = envPath("VISTEMAR_CFG_DIR");
    if (!cfg.isEmpty()) {
        if (!QDir().mkpath(cfg))
            throw EFileError(QStringLiteral("Не удалось создать папку \"%1\"").arg(cfg));
        files.CfgDir = withSeparator(cfg);
    } else {
        files.CfgDir = dataDir;
    }

    QString user = envPath("VISTEMAR_USER_DIR");
    if (user.isEmpty()) {
        QString base = envPath("XDG_CONFIG_HOME");
        if (base.isEmpty())
            base = QDir::homePath() + QStringLiteral("/.config");
        user = base + QStringLiteral("/vistemar");
    }
    files.UserCfgDir = withSeparator(user);

    QString runtime = envPath("VISTEMAR_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = envPath("XDG_RUNTIME_DIR");
    // Without any runtime directory, the user's configuration directory holds the runtime files,
    // such as those of the single-instance guard.
    files.RuntimeDir = runtime.isEmpty() ? files.UserCfgDir : withSeparator(runtime);

    const QString doc = envPath("VISTEMAR_DOC_DIR");
    files.DocDir =
        withSeparator(doc.isEmpty() ? files.ExeDir + QStringLiteral("../share/doc/vistemar") : doc);

    files.WsIni = std::make_unique<TIniFile>(files.CfgDir + kIniFileName);
    return files;
}

void LoadTimeTearDown(TAppFiles& files)
{
    // The settings are written out before the ini object is destroyed.
    if (files.WsIni)
        files.WsIni->UpdateFile();
    files.WsIni.reset();
    files.ExeDir.clear();
    files.DocDir.clear();
    files.CfgDir.clear();
    files.DBFileName.clear();
}

} // namespace vistemar
