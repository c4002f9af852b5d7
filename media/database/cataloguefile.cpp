/*
 * Moves a file and its "-journal" companion to a stamped name beside the original and narrows
 * their permissions. Candidate names are probed first, and the rename itself refuses to replace,
 * so a name taken between the two steps only leads to the next candidate. The journal follows once
 * the main file has its new name.
 */
#include "media/database/cataloguefile.h"

#include "system/fs/nativetree.h"

#include <cerrno>
#include <sys/stat.h>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr mode_t kOwnerOnlyFile = 0600;
constexpr mode_t kOwnerOnlyFolder = 0700;
constexpr int kMaxNameAttempts = 100;

std::string utcStamp(std::time_t now)
{
    std::tm parts{};
    char text[32] = {};
    // A time that gmtime_r cannot convert leaves the zeroed buffer as it is, and the stamp is then
    // empty.
    if (gmtime_r(&now, &parts)) std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

bool exists(const std::string& path)
{
    struct stat status
    {
    };
    // lstat looks at a link itself, so a dangling symbolic link still counts as a taken name.
    return ::lstat(path.c_str(), &status) == 0;
}

// Renames without replacing: a name that came into being meanwhile is not overwritten.
FS::Result<> renameNoReplace(const std::string& from, const std::string& to)
{
    return FS::Detail::moveItem(Core::String(from), Core::String(to));
}

} // namespace

SetAsideResult setCatalogueAside(const std::string& path, const std::string& why, std::time_t now)
{
    SetAsideResult result;
    const std::string stem = path + "." + why + "-" + utcStamp(now);
    for (int attempt = 1; attempt <= kMaxNameAttempts && !result.done; ++attempt)
    {
        const std::string candidate = attempt == 1 ? stem : stem + "-" + std::to_string(attempt);
        if (exists(candidate) || exists(candidate + "-journal")) continue;
        const FS::Result<> moved = renameNoReplace(path, candidate);
        if (moved)
        {
            result.done = true;
            result.newPath = candidate;
        }
        else if (moved.error().code != EEXIST)
        {
            // Only EEXIST is worth another name; a different error ends the search with the file
            // still in place.
            result.error = moved.error().message.c_str();
            return result;
        }
    }
    if (!result.done)
    {
        result.error = "no free name beside it";
        return result;
    }
    struct stat status
    {
    };
    // chmod follows links, so a link is left out to keep its target's mode unchanged.
    if (::lstat(result.newPath.c_str(), &status) == 0 && !S_ISLNK(status.st_mode))
        ::chmod(result.newPath.c_str(), S_ISDIR(status.st_mode) ? kOwnerOnlyFolder : kOwnerOnlyFile);
    const std::string journal = path + "-journal";
    if (exists(journal) && renameNoReplace(journal, result.newPath + "-journal"))
        ::chmod((result.newPath + "-journal").c_str(), kOwnerOnlyFile);
    return result;
}

} // namespace Quelmarsh::QmMedia::MediaService
