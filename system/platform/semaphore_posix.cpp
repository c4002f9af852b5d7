/*
 * Keeps a count of units under a pthread mutex and lets waiters sleep on a condition variable
 * until a unit arrives or a deadline passes. init() must succeed before wait() or signal() runs,
 * because both lock the mutex without looking at the ready flags. Those flags tell the destructor
 * which of the two objects exist, so a half-finished init() is cleaned up as well.
 */
#include "system/platform/semaphore_posix.h"

#include <cerrno>
#include <ctime>

namespace Quelmarsh::Threading::Platform
{
namespace
{

timespec deadlineAfter(int64 timeoutMs)
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // With the clock at 10 s 700000000 ns, 1500 ms gives 11 s 1200000000 ns, which the carry turns
    // into 12 s 200000000 ns. One carry is enough, as both parts are below a second.
    deadline.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

} // namespace

CountingSemaphore::~CountingSemaphore()
{
    if (conditionReady) pthread_cond_destroy(&available);
    if (mutexReady) pthread_mutex_destroy(&mutex);
}

bool CountingSemaphore::init()
{
    mutexReady = pthread_mutex_init(&mutex, nullptr) == 0;
    if (!mutexReady) return false;
    pthread_condattr_t attributes;
    if (pthread_condattr_init(&attributes) != 0) return false;
    conditionReady = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
                     pthread_cond_init(&available, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
    return conditionReady;
}

bool CountingSemaphore::wait(int64 timeoutMs)
{
    pthread_mutex_lock(&mutex);
    if (timeoutMs == -1)
    {
        while (count == 0)
            pthread_cond_wait(&available, &mutex);
    }
    else
    {
        // The deadline is absolute and computed once, so spurious wakeups do not lengthen the
        // wait. Negative values other than -1 act as 0.
        const timespec deadline = deadlineAfter(timeoutMs < 0 ? 0 : timeoutMs);
        while (count == 0)
            if (pthread_cond_timedwait(&available, &mutex, &deadline) == ETIMEDOUT) break;
    }
    // The count decides, not the time-out: a unit that arrived just as time ran out is still
    // taken.
    const bool taken = count > 0;
    if (taken) --count;
    pthread_mutex_unlock(&mutex);
    return taken;
}

void CountingSemaphore::signal(int32 units)
{
    if (units < 1) return;
    // Wakes under the mutex: a waiter that takes the unit may destroy the semaphore
    // as soon as the mutex is free.
    pthread_mutex_lock(&mutex);
    count += units;
    if (units == 1)
        pthread_cond_signal(&available);
    else
        pthread_cond_broadcast(&available);
    pthread_mutex_unlock(&mutex);
}

} // namespace Quelmarsh::Threading::Platform
