#pragma once

#include "base/fstring.h"
#include "base/ftypes.h"

#include <pthread.h>

namespace Quelmarsh::Base::Thread
{

// Base of the library's long-running threads. A subclass supplies run and stops its
// own loop (flags, events) before the owner joins.
class FThreadBase
{
public:
    enum State : int32
    {
        kRunning = 1,
        kStopped = 2,
    };

    // The name pointer is kept as given; the flag has no effect.
    explicit FThreadBase(const char8* name, int32 flags = 0);
    // A thread still running is detached: it may outlive its object only so.
    virtual ~FThreadBase();
    FThreadBase(const FThreadBase&) = delete;
    FThreadBase& operator=(const FThreadBase&) = delete;

    // 0 when the thread runs, else the system's error.
    virtual int32 start() = 0;
    // The thread's body; its result is the thread's exit value.
    virtual int32 run() = 0;

protected:
    int32 state = kStopped; // running from start on, even after run returned
    const char8* name;
    int32 flags;
    int32 priorityLevel = 2;
    int32 currentAffinityTag = -1;
    pthread_t handle = 0; // 0: no thread
    bool affinityWanted = false;
    int32 affinityTag = -1;
    String threadName;
};

class FThread : public FThreadBase
{
public:
    using FThreadBase::FThreadBase;

    // The thread waits behind a gate until its priority is applied, then names itself
    // and calls run.
    int32 start() override;
    // Levels 3 to 5 ask for round-robin real-time scheduling; when the system refuses
    // it the thread keeps the default policy. Stores the level; true when a thread exists.
    virtual bool setPriority(int32 level);

    // The time-out is not used. True when the thread has ended, at once when it never
    // started or was joined already.
    bool join(int32 timeoutMs = -1);
    void cancel();
    bool isCurrentThread() const;
    pthread_t getHandle() const { return handle; }
    // Affinity tags have no equivalent here: records the tag and answers true.
    bool applyAffinity();

private:
    static void* entry(void* launch);
    void nameCurrentThread();
};

// Blocks the calling thread; a negative time blocks for ever.
void sleepMs(int32 milliseconds);

} // namespace Quelmarsh::Base::Thread

namespace Quelmarsh
{
// The process already runs with the scheduling of a foreground program here: true.
bool setTaskForegroundPolicy();
} // namespace Quelmarsh
