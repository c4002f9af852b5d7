#pragma once

#include "base/ftypes.h"

#include <pthread.h>

namespace Quelmarsh::Threading::Platform
{

// Counting semaphore on a mutex and a condition variable whose deadlines run on
// CLOCK_MONOTONIC, so that changes of the wall clock do not shorten or stretch waits.
class CountingSemaphore
{
public:
    CountingSemaphore() = default;
    ~CountingSemaphore();
    CountingSemaphore(const CountingSemaphore&) = delete;
    CountingSemaphore& operator=(const CountingSemaphore&) = delete;

    // False when the system refuses the mutex or the condition variable.
    bool init();
    // Takes one unit; timeoutMs -1 waits without limit. False when the time ran out.
    bool wait(int64 timeoutMs);
    void signal(int32 units);

private:
    pthread_mutex_t mutex;
    pthread_cond_t available;
    int64 count = 0;
    bool mutexReady = false;
    bool conditionReady = false;
};

} // namespace Quelmarsh::Threading::Platform
