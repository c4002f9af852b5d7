/*
 * Tells what stands on a local socket address and whose it is by reading directory entries with
 * lstat, so a link is judged as itself and nothing is opened. blockingFile puts the socket file,
 * then its lock file, through one check of kind and owner, and has describeItem word the first
 * that fails it. No state is kept between calls.
 */
#include "server/common/platform/addressfiles.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Quelmarsh::QmMedia::AddressFiles
{
namespace
{

const char* kindOf(mode_t mode)
{
    if (S_ISLNK(mode)) return "symbolic link";
    if (S_ISDIR(mode)) return "folder";
    if (S_ISSOCK(mode)) return "socket";
    if (S_ISREG(mode)) return "file";
    return "special file";
}

std::string userName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r answers 0 with found left null for an unknown uid, so both are tested; the uid
    // then stands in as the name. The name points into buffer and is copied into the result before
    // buffer goes.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

// Whether the item at the path stands in the way: true when something is there that is
// not of the wanted kind or not the effective user's.
bool standsInTheWay(const std::string& path, bool (*wantedKind)(mode_t))
{
    struct stat status = {};
    // A failed lstat counts as nothing there, so a missing socket or lock file blocks nothing.
    if (::lstat(path.c_str(), &status) != 0) return false;
    return !wantedKind(status.st_mode) || status.st_uid != ::geteuid();
}

bool isSocket(mode_t mode)
{
    return S_ISSOCK(mode);
}

bool isPlainFile(mode_t mode)
{
    return S_ISREG(mode);
}

} // namespace

std::string lockFileOf(const std::string& socketFile)
{
    return socketFile + ".lock";
}

std::string describeItem(const std::string& path)
{
    struct stat status = {};
    if (::lstat(path.c_str(), &status) != 0) return {};
    return std::string("a ") + kindOf(status.st_mode) + " of user " + userName(status.st_uid) + " (uid " +
           std::to_string(status.st_uid) + ")";
}

std::string blockingFile(const std::string& socketFile)
{
    const std::pair<std::string, bool (*)(mode_t)> files[] = {{socketFile, &isSocket},
                                                              {lockFileOf(socketFile), &isPlainFile}};
    for (const auto& [path, wanted] : files)
        if (standsInTheWay(path, wanted)) return path + " is " + describeItem(path);
    return {};
}

} // namespace Quelmarsh::QmMedia::AddressFiles
