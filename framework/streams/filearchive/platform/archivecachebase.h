#pragma once

#include <string>

namespace Quelmarsh::ArchiveCache
{

// The private folder below which archive caches live: $XDG_RUNTIME_DIR when it is
// set, else the folder "quelmarsh-<uid>" in $TMPDIR (in /tmp without it), made 0700
// when missing. Either must be a real folder (no symbolic link), owned by this
// user and closed to group and others; otherwise the answer is empty and archives
// keep no cache. No closing '/'.
std::string baseFolder();

// Makes the folder 0700 when it is missing; true when it is then a real folder
// owned by this user (and, with closed, without rights for group and others).
bool ensurePrivateFolder(const std::string& path, bool closed);

// Makes a new folder 0700; false when it exists already or cannot be made.
bool createNewFolder(const std::string& path);

} // namespace Quelmarsh::ArchiveCache
