/*
 * Backs the monitor's waits: notifying and counting both take the mutex that guards the waiters'
 * state.
 */
#include "ipc/dataobjects/conditionmonitor.h"

#include <cerrno>
#include <system_error>

namespace Quelmarsh::Threading
{

ConditionMonitor::ConditionMonitor() : lock(Mutex::create()), condition(Condition::create())
{
    if (!lock || !condition)
        throw std::system_error(ENOMEM, std::system_category(), "no mutex or condition for a monitor");
}

void ConditionMonitor::notifyAll()
{
    // A caller between its predicate check and queueing holds this mutex, so it misses no
    // notification.
    MutexGuard guard(*lock);
    condition->notifyAll();
}

int32 ConditionMonitor::waitingCount()
{
    MutexGuard guard(*lock);
    return waiting;
}

} // namespace Quelmarsh::Threading
