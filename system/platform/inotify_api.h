#pragma once

#include "base/ftypes.h"
#include "core/string.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace Quelmarsh::FS::Platform
{

// One inotify instance with a way to wait for its events and to stop the wait.
class IInotify
{
public:
    virtual ~IInotify() = default;

    // The watch's id, or the negated errno when the system refuses.
    virtual int32 addWatch(const Core::String& path, uint32 mask) = 0;
    virtual void removeWatch(int32 watch) = 0;
    // Whole events as inotify lays them out, without blocking; 0 when none wait.
    virtual size_t read(void* buffer, size_t size) = 0;
    // Returns when events wait, after the milliseconds (-1: no limit), or after
    // interrupt; an interrupt that came before the wait ends the next wait at once.
    virtual void wait(int32 milliseconds) = 0;
    // Any thread.
    virtual void interrupt() = 0;
};

// Null when the system refuses the instance.
std::unique_ptr<IInotify> openInotify();

using InotifyOpener = std::function<std::unique_ptr<IInotify>()>;

} // namespace Quelmarsh::FS::Platform
