#include "base/fthread.h"

#include "base/machsemaphore.h"
#include "base/threadobserver.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sched.h>
#include <thread>

namespace Quelmarsh::Base::Thread
{

namespace
{

// Linux keeps 15 bytes of a thread's name.
constexpr size_t kMaxThreadNameBytes = 15;

struct Scheduling
{
    int policy;
    int priority;
};

// Linux takes only priority 0 for SCHED_OTHER.
Scheduling schedulingFor(int32 level)
{
    switch (level)
    {
    case 3:
        return {SCHED_RR, 35};
    case 4:
        return {SCHED_RR, 39};
    case 5:
        return {SCHED_RR, 48};
    default:
        return {SCHED_OTHER, 0};
    }
}

// What the new thread needs before it may run; start keeps the gate alive too.
struct Launch
{
    FThread* thread;
    std::shared_ptr<MachSemaphore> gate;
};

} // namespace

FThreadBase::FThreadBase(const char8* name, int32 flags)
    : name(name), flags(flags), threadName(name ? name : "")
{
    if (IThreadObserver* observer = getThreadObserver()) observer->threadCreated(this);
}

FThreadBase::~FThreadBase()
{
    if (IThreadObserver* observer = getThreadObserver()) observer->threadDestroyed(this);
    if (handle)
    {
        // Also on the thread itself (a run that deletes its object): cancelling would
        // cut that run short.
        pthread_detach(handle);
        handle = 0;
    }
}

int32 FThread::start()
{
    auto gate = std::make_shared<MachSemaphore>(0);
    auto* launch = new Launch{this, gate};
    state = kRunning;
    pthread_t created;
    if (int error = pthread_create(&created, nullptr, &FThread::entry, launch))
    {
        delete launch;
        state = kStopped;
        return error;
    }
    handle = created;
    setPriority(priorityLevel);
    gate->signal(1);
    return 0;
}

void* FThread::entry(void* launchRecord)
{
    std::unique_ptr<Launch> launch(static_cast<Launch*>(launchRecord));
    launch->gate->wait(-1);
    FThread* self = launch->thread;
    launch.reset();
    self->nameCurrentThread();
    // run may delete the object: nothing here touches it afterwards.
    return reinterpret_cast<void*>(static_cast<intptr_t>(self->run()));
}

void FThread::nameCurrentThread()
{
    const char8* text = threadName.text8();
    if (!text || !*text) return;
    char8 cut[kMaxThreadNameBytes + 1] = {};
    std::strncpy(cut, text, kMaxThreadNameBytes);
    pthread_setname_np(pthread_self(), cut);
}

bool FThread::setPriority(int32 level)
{
    priorityLevel = level;
    if (!handle) return false;
    const Scheduling wanted = schedulingFor(level);
    int policy = 0;
    sched_param current{};
    if (pthread_getschedparam(handle, &policy, &current) == 0 && policy == wanted.policy &&
        current.sched_priority == wanted.priority)
        return true;
    sched_param parameters{};
    parameters.sched_priority = wanted.priority;
    if (pthread_setschedparam(handle, wanted.policy, &parameters) != 0 && wanted.policy != SCHED_OTHER)
    {
        // Real-time classes need privileges; without them the default scheduling stays.
        sched_param normal{};
        pthread_setschedparam(handle, SCHED_OTHER, &normal);
    }
    return true;
}

bool FThread::join(int32)
{
    if (state == kStopped || !handle) return true;
    if (pthread_join(handle, nullptr) != 0)
        return false; // the handle stays, so that the owner can still cancel the thread
    handle = 0;
    return true;
}

void FThread::cancel()
{
    if (handle) pthread_cancel(handle);
}

bool FThread::isCurrentThread() const
{
    return handle && pthread_equal(handle, pthread_self());
}

bool FThread::applyAffinity()
{
    currentAffinityTag = affinityWanted ? affinityTag : -1;
    return true;
}

void sleepMs(int32 milliseconds)
{
    if (milliseconds < 0)
    {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Quelmarsh::Base::Thread

namespace Quelmarsh
{

bool setTaskForegroundPolicy()
{
    return true;
}

} // namespace Quelmarsh
