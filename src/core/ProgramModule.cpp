/*
 * Finds a module file beside the running program or in its module folder, loads it and returns one
 * named entry point.
 */
#include "ProgramModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace vistemar {

void* ProgramModuleEntry(const QString& fileName, const char* symbol, QString* error)
{
    const QDir programDir =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absoluteDir();
    QString path;
    for (const QString& candidate :
         {programDir.filePath(fileName),
          programDir.filePath(QStringLiteral(VISTEMAR_MODULE_RELDIR "/") + fileName)}) {
        if (QFileInfo::exists(candidate)) {
            path = QDir::cleanPath(candidate);
            break;
        }
    }
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("the program's module %1 is missing").arg(fileName);
        return nullptr;
    }
    void* entry = nullptr;
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here; the handle is
    // never closed, which keeps the module loaded.
    if (void* library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
        entry = ::dlsym(library, symbol);
    // dlerror describes whichever of dlopen or dlsym failed.
    if (!entry && error)
        *error = QString::fromLocal8Bit(::dlerror());
    return entry;
}

} // namespace vistemar
