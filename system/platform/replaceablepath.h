#pragma once

#include "core/string.h"

#include <mutex>
#include <type_traits>

namespace Quelmarsh::FS::Platform
{

// A system path that tests can point at a file or folder of their own.
//
// Made at compile time and never destroyed, and on the heap only while replaced:
// threads may read it while the process runs its exit handlers, and a module that
// holds one leaves nothing behind when it is unloaded.
class ReplaceablePath
{
public:
    constexpr explicit ReplaceablePath(const char* systemPath) : systemPath(systemPath) {}
    ReplaceablePath(const ReplaceablePath&) = delete;
    ReplaceablePath& operator=(const ReplaceablePath&) = delete;

    Core::String get() const
    {
        std::lock_guard guard(lock);
        return replacement ? *replacement : Core::String(systemPath);
    }

    bool isReplaced() const
    {
        std::lock_guard guard(lock);
        return replacement != nullptr;
    }

    // The empty path, or the system's own, puts the system's back; answers the path
    // used before.
    Core::String replace(const Core::String& path)
    {
        std::lock_guard guard(lock);
        Core::String previous = replacement ? *replacement : Core::String(systemPath);
        delete replacement;
        replacement = path.empty() || path == systemPath ? nullptr : new Core::String(path);
        return previous;
    }

private:
    const char* const systemPath;
    mutable std::mutex lock;
    Core::String* replacement = nullptr; // under lock
};

static_assert(std::is_trivially_destructible_v<ReplaceablePath>,
              "read by threads during exit: it must have nothing to destroy");

} // namespace Quelmarsh::FS::Platform
