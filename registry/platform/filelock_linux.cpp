/*
 * Holds the lock through one open descriptor, with -1 meaning none. It is stored only once flock
 * has succeeded, and a move leaves -1 behind, so one object releases it.
 */
#include "registry/platform/filelock.h"

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace Quelmarsh::ServiceRegistry::Platform
{

FileLock::FileLock(FileLock&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other)
    {
        release();
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

bool FileLock::acquire(const std::string& path, int32 tries, int32 stepMs)
{
    release();
    // O_CLOEXEC matters for the lock itself: a descriptor inherited across exec would keep it
    // taken.
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return false;
    for (int32 attempt = 0; attempt < tries; ++attempt)
    {
        // Sleeps only between tries, so three tries wait two steps.
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        if (::flock(file, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = file;
            return true;
        }
    }
    ::close(file);
    return false;
}

void FileLock::release()
{
    if (descriptor < 0) return;
    ::flock(descriptor, LOCK_UN);
    ::close(std::exchange(descriptor, -1));
}

} // namespace Quelmarsh::ServiceRegistry::Platform
