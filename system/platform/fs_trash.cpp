/*
 * Works out the path of the user's trash folder from the environment, falling back on the user
 * database for the home folder; it does not create the folder.
 */
#include "system/platform/fs_trash.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::FS::Platform
{

namespace
{

Core::String homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may answer -1 when it knows no limit, so a fixed size stands in.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry;
    passwd* found = nullptr;
    // A user without an entry gives status 0 and a null found, so both are tested.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    return found->pw_dir;
}

} // namespace

Core::String homeTrashDirectory()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return Core::String(data) + "/Trash";
    const Core::String home = homeDirectory();
    if (home.empty()) return {};
    return home + "/.local/share/Trash";
}

} // namespace Quelmarsh::FS::Platform
