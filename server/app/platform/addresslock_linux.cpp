/*
 * Builds the address lock on a POSIX record lock over the lock file. tryTake opens the file
 * through open, at most once with success, and then asks for a write lock without waiting; holder
 * asks the system which process stands in the way. The descriptor stays open for the object's
 * life, because closing it would give up the lock.
 */
#include "server/app/platform/addresslock.h"

#include "server/common/platform/addressfiles.h"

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
    // A length of 0 reaches to the end of the file however long it is, so even an empty file can
    // be locked.
    range.l_len = 0;
    return range;
}

} // namespace

AddressLock::AddressLock(const std::string& socketFile) : lockFile(QmMedia::AddressFiles::lockFileOf(socketFile)) {}

AddressLock::~AddressLock()
{
    if (descriptor != -1) ::close(descriptor); // closing frees the lock
}

bool AddressLock::open()
{
    if (descriptor != -1) return true;
    const int opened = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    // Saved at once, since the calls below can overwrite errno.
    const int openError = errno;
    struct stat status;
    if (opened == -1 || ::fstat(opened, &status) != 0 || status.st_uid != ::geteuid() || !S_ISREG(status.st_mode))
    {
        if (opened != -1) ::close(opened);
        // Whatever stands there is named with its owner; a failure on a file of the
        // user's own says what the system said.
        struct stat item;
        const bool foreign = ::lstat(lockFile.c_str(), &item) == 0 &&
                             (item.st_uid != ::geteuid() || !S_ISREG(item.st_mode));
        problem = foreign ? lockFile + " is " + QmMedia::AddressFiles::describeItem(lockFile)
                          : lockFile + ": " + std::strerror(openError);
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
    // F_SETLK fails at once when another process holds the lock; failure() then stays empty, which
    // tells a busy address from an unusable one.
    taken = ::fcntl(descriptor, F_SETLK, &range) == 0;
    return taken;
}

pid_t AddressLock::holder() const
{
    if (descriptor == -1) return -1;
    struct flock range = wholeFile(F_WRLCK);
    // A process's own lock never conflicts with its request, so the holder itself gets -1 here.
    if (::fcntl(descriptor, F_GETLK, &range) != 0 || range.l_type == F_UNLCK) return -1;
    return range.l_pid;
}

} // namespace Quelmarsh::Zentrome::Platform
