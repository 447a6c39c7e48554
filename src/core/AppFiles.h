#pragma once

#include "IniStore.h"

#include <QString>
#include <memory>

namespace vistemar {

// The program's files and folders, fixed once at start-up before anything else runs.
//
// Every location can be redirected by the environment, which tests always do:
//   VISTEMAR_DB          the database file        (default: "Vistemar.mdb" in DataDir)
//   VISTEMAR_CFG_DIR     the workstation folder   (default: DataDir)
//   VISTEMAR_USER_DIR    the per-user folder      (default: $XDG_CONFIG_HOME/vistemar, or
//                                                  ~/.config/vistemar)
//   VISTEMAR_RUNTIME_DIR the single-instance lock (default: $XDG_RUNTIME_DIR, else the
//                                                  per-user folder)
//   VISTEMAR_DOC_DIR     the user guide's folder  (default: share/doc/vistemar beside the
//                                                  program's bin folder: /usr/share/doc/
//                                                  vistemar when installed)
struct TAppFiles
{
    QString ExeDir;     // folder of the program file, with a trailing separator
    QString DBFileName; // the shared database
    QString CfgDir;     // workstation settings folder, with a trailing separator
    QString UserCfgDir; // per-user settings folder, with a trailing separator
    QString RuntimeDir; // where the single-instance lock lives, with a trailing separator
    QString DocDir;     // the user guide with its pictures, with a trailing separator
    std::unique_ptr<TIniFile> WsIni; // CfgDir + "Vistemar.ini"; written on every change

    QString PlacementFileName() const { return UserCfgDir + QStringLiteral("Vistemar.ini"); }
    // The Russian user guide (Markdown, its pictures in "images" beside it).
    QString GuideFileName() const
    {
        return DocDir.isEmpty() ? QString() : DocDir + QStringLiteral("guide-ru.md");
    }
    // The user's key for secrets sealed in the workstation file (TSealedSecret); empty while
    // the per-user folder is not set.
    QString SecretKeyFileName() const
    {
        return UserCfgDir.isEmpty() ? QString() : UserCfgDir + QStringLiteral("Vistemar.key");
    }
};

// The name of the database file and of both settings files.
inline const QString kDBFileName = QStringLiteral("Vistemar.mdb");
inline const QString kIniFileName = QStringLiteral("Vistemar.ini");
// The machine-wide folder of an installed program: the package creates it for the group
// "vistemar", group-writable, and new files in it keep that group.
inline const QString kMachineDir = QStringLiteral("/var/lib/Vistemar/");

// The folder of the database and the workstation file when none is named: for the
// installed program (one under /usr) the machine-wide folder; for any other (a built tree)
// the program's own folder, also when root runs it, so a build never makes or uses the
// installed program's files. Both folders end with a separator.
QString DataDir(const QString& exeDir, const QString& machineDir = kMachineDir);

// Load-time set-up: fills the paths and opens WsIni. Throws EFileError when an explicitly
// requested workstation folder cannot be created.
TAppFiles LoadTimeSetup();

// Load-time tear-down: writes WsIni's pending changes, frees it and clears the paths.
void LoadTimeTearDown(TAppFiles& files);

// The folder of the running program file, with a trailing separator.
QString ProgramDir();

} // namespace vistemar
