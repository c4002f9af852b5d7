#include "client/dispatch/platform/spinlock.h"

#include "base/cpupause.h"

#include "system/threading/thread.h"

#include <sched.h>

namespace Quelmarsh::Dispatcher::Platform
{

namespace
{

constexpr int kFirstSpins = 512;
constexpr int kSpinsAfterYield = 2048;

} // namespace

bool ThreadSpinLock::tryLock(uint32 self)
{
    uint32 expected = 0;
    return owner.compare_exchange_strong(expected, self, std::memory_order_acquire,
                                         std::memory_order_relaxed);
}

void ThreadSpinLock::lock()
{
    const uint32 self = Threading::currentThreadId();
    int spins = 0;
    int budget = kFirstSpins;
    while (!tryLock(self))
    {
        if (owner.load(std::memory_order_relaxed) == 0) continue;
        if (spins++ < budget)
        {
            cpuPause();
            continue;
        }
        // Linux cannot hand the processor to one chosen thread; giving it up lets the
        // owner run when it shares our processor.
        sched_yield();
        spins = 0;
        budget = kSpinsAfterYield;
    }
}

} // namespace Quelmarsh::Dispatcher::Platform
