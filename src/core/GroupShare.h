#pragma once

#include <QString>

namespace vistemar {

// Files that several users of one computer share. A file made or replaced in a
// group-writable folder (the machine-wide folder of the installed program: group
// "vistemar", mode 2770) belongs to the whole group: it takes the folder's group and the
// group may read and write it, whoever made it and whatever the maker's umask. Elsewhere
// (a user's own folder) nothing changes.
//
// Both return false when the file's group or mode could not be set; the file is still
// there and usable by its maker.

// The open file `fd` that is about to appear in `folder` (a new file written beside its
// final name and renamed into place).
bool ShareWithFolderGroup(int fd, const QString& folder);
// The file `fileName`, in its own folder.
bool ShareWithFolderGroup(const QString& fileName);

} // namespace vistemar
