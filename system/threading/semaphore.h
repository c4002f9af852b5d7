#pragma once

#include "system/platform/semaphore_posix.h"
#include "system/threading/milliseconds.h"

#include <memory>

namespace Quelmarsh::Threading
{

class ISemaphore
{
public:
    ISemaphore() = default;
    ISemaphore(const ISemaphore&) = delete;
    ISemaphore& operator=(const ISemaphore&) = delete;
    virtual ~ISemaphore() = default;
    // True when a unit was taken, false when the time ran out.
    virtual bool wait(Milliseconds timeout) = 0;
    // Adds count units; nothing for a count below 1.
    virtual void signal(int32 count) = 0;
};

// A counting semaphore with millisecond time-outs.
class Semaphore final : public ISemaphore
{
public:
    // Null when the system refuses; a count below 1 starts with no unit.
    static std::unique_ptr<Semaphore> create(int32 count);

    bool wait(Milliseconds timeout) override { return units.wait(timeout); }
    void signal(int32 count) override { units.signal(count); }

private:
    Semaphore() = default;
    Platform::CountingSemaphore units;
};

} // namespace Quelmarsh::Threading
