#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::Obrinet::Platform
{

// Watches another process through a descriptor of its own (pidfd), so that a process
// id taken over by a new process after the watched one ended never counts as it.
class ProcessWatch
{
public:
    ProcessWatch() = default;
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // Starts watching the process (drops an earlier one); false when the id is not
    // above 0 or the process cannot be watched. A process that is already gone counts
    // as watched and ended.
    bool watch(int64 processId);
    bool isWatching() const { return descriptor >= 0 || goneAtStart; }
    // True once the watched process has ended (also while it waits to be reaped).
    // False while nothing is watched.
    bool hasEnded() const;

private:
    int descriptor = -1;
    bool goneAtStart = false;
};

} // namespace Quelmarsh::Obrinet::Platform
