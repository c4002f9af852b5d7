/*
 * Runs timer functions from the host's idle loop through a single handler. Adding a timer
 * registers the handler if it is not registered yet; onIdle takes the due timers off the list,
 * runs them without the lock and puts back those that answer true. The handler leaves the idle
 * loop once nothing is pending or running, or on cancel.
 */
#include "client/facade/idletimers.h"

#include "base/immortal.h"
#include "base/iptr.h"
#include "client/facade/processhost.h"
#include "media/service/hostservice.h"
#include "media/service/iplatform.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace
{

using Clock = std::chrono::steady_clock;

struct PendingTimer
{
    Clock::time_point due;
    std::chrono::milliseconds interval;
    std::function<bool()> function;
};

// The host's platform object, made afresh for each registration change.
IPtr<IPlatform> hostPlatform()
{
    return QmMedia::hostService<IPlatform>(processHostContext());
}

// Lives as long as the code, in static storage: the host may hold the handler until it
// is removed, and an unloaded module leaves nothing of it on the heap.
class IdleTimers final : public IIdleHandler
{
public:
    static IdleTimers& instance()
    {
        static Immortal<IdleTimers> timers;
        return *timers;
    }

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (!object) return kInvalidArgument;
        *object = (interfaceId == IIdleHandler::iid || interfaceId == FUnknown::iid) ? this : nullptr;
        return *object ? kResultOk : kNoInterface;
    }
    // Constant counts, because the object is in static storage and no release may delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    bool add(uint32 intervalMs, std::function<bool()> function)
    {
        const std::lock_guard lock(mutex);
        if (!registered)
        {
            IPtr<IPlatform> platform = hostPlatform();
            // On failure the function is not kept and registered stays false, so the next add
            // tries to register again.
            if (!platform || platform->addIdleHandler(this) != kResultOk) return false;
            registered = true;
        }
        const std::chrono::milliseconds interval(intervalMs);
        pending.push_back({Clock::now() + interval, interval, std::move(function)});
        return true;
    }

    size_t count()
    {
        const std::lock_guard lock(mutex);
        // Timers that onIdle has taken off the list count until their functions have returned.
        return pending.size() + running;
    }

    void onIdle() override
    {
        std::vector<PendingTimer> due;
        {
            const std::lock_guard lock(mutex);
            const Clock::time_point now = Clock::now();
            for (auto timer = pending.begin(); timer != pending.end();)
                if (timer->due <= now)
                {
                    due.push_back(std::move(*timer));
                    timer = pending.erase(timer);
                }
                else
                    ++timer;
            // The functions run after the lock is released because they may add or cancel timers
            // themselves, and the mutex is not recursive.
            running += due.size();
        }
        for (PendingTimer& timer : due)
        {
            const bool again = timer.function();
            const std::lock_guard lock(mutex);
            --running;
            // A cancel during the function's run clears registered, which keeps the timer from
            // going back on the list of a handler that has left the idle loop.
            if (again && registered)
            {
                // The interval counts from the end of the run: with 100 ms and a run from 100 to
                // 130, the timer is next due at 230, not 200.
                timer.due = Clock::now() + timer.interval;
                pending.push_back(std::move(timer));
            }
        }
        const std::lock_guard lock(mutex);
        // running is not zero here if another onIdle call is still busy with timers that may yet
        // go back on the list.
        if (pending.empty() && running == 0) leaveIdleLoop();
    }

    void cancel()
    {
        // Declared before the guard and so destroyed after the unlock: whatever the dropped
        // functions captured is freed without the mutex held.
        std::vector<PendingTimer> dropped; // takes the list's storage with it
        const std::lock_guard lock(mutex);
        dropped.swap(pending);
        leaveIdleLoop();
    }

private:
    // Under the lock.
    void leaveIdleLoop()
    {
        if (!registered) return;
        if (IPtr<IPlatform> platform = hostPlatform()) platform->removeIdleHandler(this);
        registered = false;
    }

    std::mutex mutex; // guards what follows
    std::vector<PendingTimer> pending;
    size_t running = 0;
    bool registered = false;
};

} // namespace

bool addPlatformTimer(uint32 intervalMs, std::function<bool()> function)
{
    return IdleTimers::instance().add(intervalMs, std::move(function));
}

size_t pendingPlatformTimers()
{
    return IdleTimers::instance().count();
}

void cancelPlatformTimers()
{
    IdleTimers::instance().cancel();
}

} // namespace Quelmarsh::Obrinet
