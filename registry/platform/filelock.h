#pragma once

#include "base/ftypes.h"

#include <string>

namespace Quelmarsh::ServiceRegistry::Platform
{

// An exclusive lock on a lock file (flock), which separates processes and also two
// holders in one process. The lock file is made for the user alone and never removed:
// removing it would let two holders lock two different files.
class FileLock
{
public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

    // Tries up to `tries` times, `stepMs` apart. False when the lock stayed taken or
    // the file cannot be opened; a lock held before is released first.
    bool acquire(const std::string& path, int32 tries, int32 stepMs);
    void release();
    bool held() const { return descriptor >= 0; }

private:
    int descriptor = -1;
};

} // namespace Quelmarsh::ServiceRegistry::Platform
