/*
 * Schedules a repeating timer on the main run loop and passes its firings to a callback while a
 * process-wide flag allows it. The timer's id doubles as its state: nonzero means scheduled, and
 * stop swaps it for 0.
 */
#include "base/timer.h"

#include <cmath>

namespace Quelmarsh
{

namespace
{
// Written by the guards on the main thread, read by every firing.
std::atomic<bool> timersEnabled{true};
} // namespace

Timer* Timer::create(ITimerCallback* callback, uint32 intervalMs)
{
    auto* timer = new MacPlatformTimer(callback, intervalMs);
    if (!timer->isScheduled())
    {
        timer->release();
        return nullptr;
    }
    return timer;
}

void Timer::disableTimers(bool& saved)
{
    saved = timersEnabled.exchange(false);
}

void Timer::restoreTimers(bool saved)
{
    timersEnabled.store(saved);
}

MacPlatformTimer::MacPlatformTimer(ITimerCallback* callback, uint32 intervalMs) : callback(callback)
{
    if (!callback) return;
    // Widened first, since the product would overflow 32 bits from 4295 ms on. This first delay is
    // exact, 100000000 ns for 100 ms, while the repeats after it take 100000001 ns.
    const uint64 firstNanos = static_cast<uint64>(intervalMs) * 1000000u;
    runLoopTimer.store(Platform::RunLoop::main().addTimer(firstNanos, repeatIntervalNanos(intervalMs), this));
}

MacPlatformTimer::~MacPlatformTimer()
{
    stop();
}

void MacPlatformTimer::stop()
{
    // The exchange hands the id to one caller only, so a repeated stop, or the destructor after a
    // stop, does not remove the timer twice.
    if (Platform::RunLoop::TimerId id = runLoopTimer.exchange(0)) Platform::RunLoop::main().removeTimer(id);
}

uint64 MacPlatformTimer::repeatIntervalNanos(uint32 intervalMs)
{
    const float seconds = static_cast<float>(intervalMs) * 0.001f;
    return static_cast<uint64>(std::llround(static_cast<double>(seconds) * 1e9));
}

bool MacPlatformTimer::retainForFiring()
{
    // A count that reached 0 belongs to an object being destroyed: never revive it.
    std::atomic_ref<int32> count(refCount);
    // A failed exchange reloads seen, so the loop tests the latest count before it tries again.
    int32 seen = count.load();
    while (seen > 0)
        if (count.compare_exchange_weak(seen, seen + 1)) return true;
    return false;
}

void MacPlatformTimer::fire()
{
    // The callback needs no null check, as a timer without one was not scheduled.
    if (timersEnabled.load()) callback->onTimer(this);
}

void MacPlatformTimer::releaseAfterFiring()
{
    release();
}

} // namespace Quelmarsh
