#pragma once

#include "base/ftypes.h"
#include "system/threading/condition.h"
#include "system/threading/milliseconds.h"
#include "system/threading/mutex.h"

#include <memory>
#include <utility>

namespace Quelmarsh::Threading
{

// A condition paired with the recursive mutex that guards the state its waiters look
// at. Waiters state, as a predicate run under the mutex, whether they still have to
// wait; notifiers change the state and notify under the same mutex.
class ConditionMonitor
{
public:
    // Throws std::system_error when the system gives no mutex or condition.
    ConditionMonitor();
    ConditionMonitor(const ConditionMonitor&) = delete;
    ConditionMonitor& operator=(const ConditionMonitor&) = delete;

    IMutex& mutex() { return *lock; }

    // A predicate seen as the condition's access; counts the callers it made wait.
    template <class Predicate>
    class Access final : public IConditionAccess
    {
    public:
        Access(Predicate& predicate, int32& waiting) : predicate(predicate), waiting(waiting) {}
        bool mustWait() override
        {
            counted = bool(predicate());
            if (counted) ++waiting;
            return counted;
        }
        bool counted = false;

    private:
        Predicate& predicate;
        int32& waiting;
    };

    // Locks the mutex and asks mustWait: false, at once, when it answers false. Otherwise
    // queues the caller, lets the mutex go and waits up to the time-out (kWaitForever:
    // no limit) for a notification: true when notified, false when the time ran out.
    template <class Predicate>
    bool waitFor(Milliseconds timeout, Predicate mustWait)
    {
        Access<Predicate> access(mustWait, waiting);
        const bool notified = condition->waitFor(timeout, lock.get(), access);
        if (access.counted)
        {
            MutexGuard guard(*lock);
            --waiting;
        }
        return notified;
    }

    // Wakes every queued caller. Takes the mutex, which its holder may already own.
    void notifyAll();

    // The callers that waitFor queued and that have not returned yet. A thread that holds
    // the mutex and reads a count above 0 knows those callers will see its notification.
    int32 waitingCount();

private:
    std::unique_ptr<Mutex> lock;
    ConditionPtr condition;
    int32 waiting = 0; // guarded by the mutex
};

} // namespace Quelmarsh::Threading
