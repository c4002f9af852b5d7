#include "media/database/sqlite/ownerfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::Sqlite
{

namespace
{

constexpr mode_t kOwnerOnly = 0600;
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

// Takes the group and other bits from an existing file of this user.
void tightenExisting(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    struct stat status = {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & kOthersBits))
        ::fchmod(descriptor, status.st_mode & 07777 & ~kOthersBits);
    ::close(descriptor);
}

} // namespace

bool keepDatabaseFileToOwner(const std::string& path)
{
    if (path.empty()) return false;
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
    if (made >= 0)
    {
        // The umask may only have taken bits away: the mode is 0600 or less.
        ::close(made);
        return true;
    }
    if (errno == EEXIST) tightenExisting(path);
    tightenExisting(path + "-journal");
    return false;
}

} // namespace Quelmarsh::Sqlite
