/*
 * Finds the folder that caches live in and checks it against the file system on each call, keeping
 * no state. baseFolder takes a path from the environment and hands it to ensurePrivateFolder,
 * whose verdict decides between the path and an empty answer.
 */
#include "framework/streams/filearchive/platform/archivecachebase.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::ArchiveCache
{

namespace
{

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

std::string withoutClosingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool ensurePrivateFolder(const std::string& path, bool closed)
{
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat status = {};
    // lstat looks at the entry itself, so a symbolic link fails the folder test even when it
    // points at a folder.
    if (::lstat(path.c_str(), &status) != 0) return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) return false;
    // A mode of 0750 leaves 050 under the mask and is refused.
    return !closed || (status.st_mode & 077) == 0;
}

bool createNewFolder(const std::string& path)
{
    return !path.empty() && ::mkdir(path.c_str(), 0700) == 0;
}

std::string baseFolder()
{
    std::string base = withoutClosingSlash(environment("XDG_RUNTIME_DIR"));
    if (base.empty())
    {
        std::string temporary = withoutClosingSlash(environment("TMPDIR"));
        if (temporary.empty()) temporary = "/tmp";
        base = temporary + "/quelmarsh-" + std::to_string(::geteuid());
    }
    return ensurePrivateFolder(base, true) ? base : std::string();
}

} // namespace Quelmarsh::ArchiveCache
