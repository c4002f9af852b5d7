#pragma once

#include "core/string.h"

#include <mutex>

namespace Quelmarsh::FS::Platform
{

// A system path that tests can point at a file or folder of their own.
class ReplaceablePath
{
public:
    explicit ReplaceablePath(const char* systemPath) : systemPath(systemPath), inUse(systemPath) {}

    Core::String get() const
    {
        std::lock_guard guard(lock);
        return inUse;
    }

    bool isReplaced() const
    {
        std::lock_guard guard(lock);
        return inUse != systemPath;
    }

    // The empty path puts the system's back; answers the path used before.
    Core::String replace(const Core::String& path)
    {
        std::lock_guard guard(lock);
        Core::String previous = inUse;
        inUse = path.empty() ? Core::String(systemPath) : path;
        return previous;
    }

private:
    const char* const systemPath;
    mutable std::mutex lock;
    Core::String inUse;
};

} // namespace Quelmarsh::FS::Platform
