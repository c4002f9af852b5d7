/*
 * Classifies the file behind an ipc address by kind and owner, so that the client connects only to
 * its own user's socket.
 */
#include "client/connection/platform/addresscheck.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::Obrinet::Platform
{

AddressCheck checkAddressFile(const std::string& path)
{
    struct stat info
    {
    };
    if (::lstat(path.c_str(), &info) != 0)
    {
        // Only a missing file is worth waiting for; other failures, such as a directory without
        // search permission, refuse at once.
        if (errno == ENOENT) return {AddressFile::kMissing, {}};
        return {AddressFile::kRefused, "cannot be examined"};
    }
    if (S_ISLNK(info.st_mode)) return {AddressFile::kRefused, "a symbolic link"};
    if (!S_ISSOCK(info.st_mode)) return {AddressFile::kRefused, "not a socket"};
    if (info.st_uid != ::getuid())
        return {AddressFile::kRefused, "owned by uid " + std::to_string(info.st_uid)};
    return {AddressFile::kOwnSocket, {}};
}

std::string addressFilePath(const std::string& address)
{
    static constexpr char kScheme[] = "ipc://";
    if (address.rfind(kScheme, 0) != 0) return {};
    return address.substr(sizeof kScheme - 1);
}

} // namespace Quelmarsh::Obrinet::Platform
