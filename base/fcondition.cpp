/*
 * Builds an auto-resetting event from a mutex, a condition variable and two counters that are used
 * only under the mutex. A waiter counts itself in, sleeps while signalCount is 0, counts itself
 * out and then consumes its share of the signal.
 */
#include "base/fcondition.h"

#include "base/fpanic.h"

#include <cerrno>
#include <ctime>

namespace Quelmarsh::Base::Thread
{

FCondition::FCondition(const char8*)
{
    if (int error = pthread_mutex_init(&mutex, nullptr)) panic(error);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Must be the same clock that waitTimeout reads for its deadline; being monotonic, it is not
    // disturbed by changes to the system time.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    if (int error = pthread_cond_init(&condition, &attributes)) panic(error);
    pthread_condattr_destroy(&attributes);
}

// No thread may still be waiting here, as POSIX leaves that undefined.
FCondition::~FCondition()
{
    pthread_cond_destroy(&condition);
    pthread_mutex_destroy(&mutex);
}

void FCondition::signal()
{
    // Holding the mutex prevents a signal from falling between a waiter's check of the count and
    // its sleep.
    pthread_mutex_lock(&mutex);
    signalCount = 1;
    pthread_cond_signal(&condition);
    pthread_mutex_unlock(&mutex);
}

void FCondition::signalAll()
{
    pthread_mutex_lock(&mutex);
    // Three waiters give 4; as they leave, the count goes to 3, then 2, and the last sets it to 0.
    // With no waiter it is 1, which lets one later wait through.
    signalCount = waiterCount + 1;
    pthread_cond_broadcast(&condition);
    pthread_mutex_unlock(&mutex);
}

// Called with the mutex held by a waiter that has just stopped counting itself.
void FCondition::consumeSignal()
{
    if (waiterCount > 0)
        --signalCount;
    else
        signalCount = 0;
}

void FCondition::wait()
{
    pthread_mutex_lock(&mutex);
    ++waiterCount;
    // The loop is needed because a condition variable may wake without a signal.
    while (signalCount == 0)
        pthread_cond_wait(&condition, &mutex);
    --waiterCount;
    consumeSignal();
    pthread_mutex_unlock(&mutex);
}

bool FCondition::waitTimeout(int32 milliseconds)
{
    if (milliseconds == -1)
    {
        wait();
        return true;
    }
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Other negative times lie in the past: the wait ends at once unless signalled.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    else if (deadline.tv_nsec < 0)
    {
        deadline.tv_sec -= 1;
        deadline.tv_nsec += 1000000000L;
    }

    pthread_mutex_lock(&mutex);
    ++waiterCount;
    int error = 0;
    while (signalCount == 0 && error != ETIMEDOUT)
        error = pthread_cond_timedwait(&condition, &mutex, &deadline);
    --waiterCount;
    // The count decides, not the error, so a signal that arrives just as the time runs out is
    // still taken.
    bool signalled = signalCount != 0;
    if (signalled) consumeSignal();
    pthread_mutex_unlock(&mutex);
    return signalled;
}

// A thread already woken that has not yet regained the mutex finds 0 and sleeps again.
void FCondition::reset()
{
    pthread_mutex_lock(&mutex);
    signalCount = 0;
    pthread_mutex_unlock(&mutex);
}

} // namespace Quelmarsh::Base::Thread
