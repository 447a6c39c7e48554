#include "GroupShare.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistemar {

bool ShareWithFolderGroup(int fd, const QString& folder)
{
    struct stat dir = {};
    struct stat file = {};
    if (fd < 0 || ::stat(QFile::encodeName(folder).constData(), &dir) != 0 ||
        ::fstat(fd, &file) != 0)
        return false;
    if (!(dir.st_mode & S_IWGRP))
        return true; // not a shared folder
    bool ok = true;
    // A set-group-ID folder gives new files its group already; in any other a member of
    // the group may hand the file to it.
    if (file.st_gid != dir.st_gid)
        ok = ::fchown(fd, uid_t(-1), dir.st_gid) == 0;
    const mode_t wanted = (file.st_mode & 07777) | S_IRGRP | S_IWGRP;
    if (wanted != (file.st_mode & 07777))
        ok = ::fchmod(fd, wanted) == 0 && ok;
    return ok;
}

bool ShareWithFolderGroup(const QString& fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ShareWithFolderGroup(fd, QFileInfo(fileName).absolutePath());
    ::close(fd);
    return ok;
}

} // namespace vistemar
