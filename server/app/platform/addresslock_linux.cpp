#include "server/app/platform/addresslock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quelmarsh::Zentrome::Platform
{
namespace
{

struct flock wholeFile(short type)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

} // namespace

AddressLock::AddressLock(std::string socketFile) : lockFile(std::move(socketFile) + ".lock") {}

AddressLock::~AddressLock()
{
    if (descriptor != -1) ::close(descriptor); // closing frees the lock
}

bool AddressLock::open()
{
    if (descriptor != -1) return true;
    const int opened = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (opened == -1)
    {
        problem = lockFile + ": " + std::strerror(errno);
        return false;
    }
    struct stat status;
    if (::fstat(opened, &status) != 0 || status.st_uid != ::geteuid() || !S_ISREG(status.st_mode))
    {
        ::close(opened);
        problem = lockFile + ": not a file of this user";
        return false;
    }
    descriptor = opened;
    problem.clear();
    return true;
}

bool AddressLock::tryTake()
{
    if (taken) return true;
    if (!open()) return false;
    struct flock range = wholeFile(F_WRLCK);
    taken = ::fcntl(descriptor, F_SETLK, &range) == 0;
    return taken;
}

pid_t AddressLock::holder() const
{
    if (descriptor == -1) return -1;
    struct flock range = wholeFile(F_WRLCK);
    if (::fcntl(descriptor, F_GETLK, &range) != 0 || range.l_type == F_UNLCK) return -1;
    return range.l_pid;
}

} // namespace Quelmarsh::Zentrome::Platform
