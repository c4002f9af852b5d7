/*
 * Guards a unit count and a generation number with one mutex, so two kinds of release share one
 * condition variable. Each wait carries the generation it began in as its ticket. A positive
 * signal adds units for waiters to take, while a lower count advances the generation and frees
 * those with older tickets.
 */
#include "base/machsemaphore.h"

#include <chrono>

namespace Quelmarsh::Base::Thread
{

MachSemaphore::MachSemaphore(int32 initialCount) : units(initialCount > 0 ? initialCount : 0) {}

bool MachSemaphore::wait(int32 milliseconds)
{
    std::unique_lock lock(mutex);
    return waitFor(lock, generation, milliseconds);
}

bool MachSemaphore::waitFor(std::unique_lock<std::mutex>& lock, uint64 ticket, int32 milliseconds)
{
    auto released = [&] { return generation != ticket || units > 0; };
    if (milliseconds < 0)
        condition.wait(lock, released);
    else if (!condition.wait_for(lock, std::chrono::milliseconds(milliseconds), released)) // steady clock
        return false;
    // A waiter freed by a generation change takes no unit, even when some are there.
    if (generation == ticket) --units;
    return true;
}

void MachSemaphore::signal(int32 count)
{
    // Notified under the lock: a released waiter may destroy the semaphore at once.
    std::lock_guard lock(mutex);
    if (count < 1)
        ++generation;
    else
        units += count;
    if (count == 1)
        condition.notify_one();
    else
        condition.notify_all();
}

void MachSemaphore::signalAndWait(MachSemaphore& other)
{
    std::unique_lock lock(mutex);
    // Taken before the other semaphore is signalled: if a woken thread calls signal(0) here first,
    // the generation has moved on and the wait below returns at once.
    const uint64 ticket = generation;
    lock.unlock();
    other.signal(1);
    lock.lock();
    waitFor(lock, ticket, -1);
}

} // namespace Quelmarsh::Base::Thread
