#pragma once

#include "base/fobject.h"
#include "base/platform/runloop.h"

#include <atomic>

namespace Quelmarsh
{

class Timer;

// Told of every firing of a timer. Not reference counted: the timer's owner keeps it
// alive until the timer is stopped.
class ITimerCallback
{
public:
    virtual ~ITimerCallback() = default;
    virtual void onTimer(Timer* timer) = 0;
};

// A repeating timer that calls back on the main run loop's thread.
class Timer : public FObject
{
public:
    // Starts a timer whose first firing comes one interval from now. The caller holds
    // the returned reference. Null for a null callback or when the system refuses the timer.
    static Timer* create(ITimerCallback* callback, uint32 intervalMs);

    // Stops the timer for good. A firing already under way on the loop may still
    // call back once.
    virtual void stop() = 0;

    // Guard against all timer callbacks: firings while disabled are lost, not delayed.
    // disableTimers keeps the present state in `saved`; restoreTimers puts it back,
    // so guards nest.
    static void disableTimers(bool& saved);
    static void restoreTimers(bool saved);
};

// The timer on the main run loop.
class MacPlatformTimer : public Timer, private Platform::IRunLoopTimerTarget
{
public:
    // With a null callback nothing is scheduled.
    MacPlatformTimer(ITimerCallback* callback, uint32 intervalMs);
    ~MacPlatformTimer() override;

    void stop() override;
    bool isScheduled() const { return runLoopTimer.load() != 0; }

    // The repeat interval as the platform timer kept it: the milliseconds in seconds
    // in single precision, widened (100 ms repeat every 0.10000000149011612 s).
    static uint64 repeatIntervalNanos(uint32 intervalMs);

private:
    bool retainForFiring() override;
    void fire() override;
    void releaseAfterFiring() override;

    std::atomic<Platform::RunLoop::TimerId> runLoopTimer{0};
    ITimerCallback* const callback;
};

} // namespace Quelmarsh
