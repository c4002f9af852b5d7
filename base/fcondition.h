#pragma once

#include "base/ftypes.h"

#include <pthread.h>

namespace Quelmarsh::Base::Thread
{

// Auto-resetting event. A signal given while nobody waits stays until the next wait;
// several signals without a waiter count as one; signalAll lets through the threads
// waiting at that moment, and the last of them resets the event.
class FCondition
{
public:
    explicit FCondition(const char8* name = nullptr); // the name is not kept
    ~FCondition();
    FCondition(const FCondition&) = delete;
    FCondition& operator=(const FCondition&) = delete;

    void signal();
    void signalAll();
    void wait();
    // -1 waits without limit; false on time-out.
    bool waitTimeout(int32 milliseconds);
    void reset();

private:
    void consumeSignal();

    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int32 signalCount = 0;
    int32 waiterCount = 0;
};

} // namespace Quelmarsh::Base::Thread
