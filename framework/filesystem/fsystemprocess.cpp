/*
 * Starts and stops outside programs and notices their end. start attaches a platform process and,
 * given a listener, lists the object and sees that a monitor thread exists; that thread and
 * checkRunning meet in checkRunningLocked, which detaches an ended program and tells the listener.
 * One lock guards the list, the monitor pointer and the attached process. It has to be reentrant,
 * since the destructor calls stop while holding it.
 */
#include "framework/filesystem/fsystemprocess.h"

#include "base/flock.h"
#include "base/fobject.h"
#include "base/fthread.h"
#include "base/tlinkedlist.h"
#include "framework/filesystem/platform/linuxsystemprocess.h"

#include <mutex>

namespace Quelmarsh
{

using Base::Thread::FGuard;
using Base::Thread::FLock;
using Platform::LinuxSystemProcess;

namespace
{

struct WatchState
{
    FLock lock{"FSystemProcess watch"};
    TLinkedList<FSystemProcess*> watched;
};

// Never destroyed: the monitor thread may still run while the process exits.
WatchState& watchState()
{
    static WatchState* const state = new WatchState;
    return *state;
}

constexpr int32 kMonitorIntervalMs = 200;

} // namespace

// Checks the watched processes until none is left, then drops its own reference.
class FSystemProcess::MonitorThread : public FObject, public Base::Thread::FThread
{
public:
    QM_DECLARE_CLASS(MonitorThread, FObject)

    MonitorThread() : FThread("com.quelmarsh.childprocess-monitor") { setPriority(0); }

    ~MonitorThread() override
    {
        FGuard guard(watchState().lock);
        // By now a newer monitor may have taken this place, and its pointer must stay.
        if (current == this) current = nullptr;
    }

    int32 run() override
    {
        onMonitorThread = true;
        WatchState& state = watchState();
        for (;;)
        {
            // When the lock is busy the monitor does not wait; the check is put off to the next
            // round.
            if (state.lock.trylock())
            {
                // Decided under the lock, so a process listed meanwhile is never left
                // without a monitor.
                if (state.watched.isEmpty())
                {
                    // Cleared under the lock, so the next start with a listener sees null and
                    // makes a new monitor. After the release only the local state is used, because
                    // this object may be gone.
                    current = nullptr;
                    release();
                    state.lock.unlock();
                    return 0;
                }
                TLinkedList<FSystemProcess*>::Iterator walk(state.watched);
                // An ended process leaves this list during the walk and its listener may end the
                // object, so the pointer is not used after the check.
                while (!walk.done())
                    walk.next()->checkRunningLocked();
                state.lock.unlock();
            }
            Base::Thread::sleepMs(kMonitorIntervalMs);
        }
    }

    // Several owners may wait at once; the thread is joined by one of them.
    void waitForEnd()
    {
        std::lock_guard guard(joinLock);
        join();
    }

    // Guarded by the watch lock.
    static inline MonitorThread* current = nullptr;
    static inline thread_local bool onMonitorThread = false;

private:
    std::mutex joinLock;
};

FSystemProcess::FSystemProcess(const FNPath& executablePath, IExitListener* listener, int32 flags)
    : flags(flags), executablePath(executablePath), listener(listener)
{
}

FSystemProcess::~FSystemProcess()
{
    WatchState& state = watchState();
    MonitorThread* monitor = nullptr;
    bool nothingWatched = false;
    {
        // The lock is given up before the wait below: the monitor must take it to see the empty
        // list, so waiting while holding it would never end.
        FGuard guard(state.lock);
        stop();
        // Whatever ended it, no pointer to this object stays listed.
        state.watched.remove(this);
        monitor = MonitorThread::current;
        // This reference keeps the monitor alive after the lock is released, when the thread may
        // drop its own.
        if (monitor) monitor->addRef();
        nothingWatched = state.watched.isEmpty();
    }
    if (monitor)
    {
        // A listener that ends its process on the monitor thread must not wait for it.
        if (nothingWatched && !MonitorThread::onMonitorThread) monitor->waitForEnd();
        monitor->release();
    }
}

bool FSystemProcess::start(const std::vector<String>* arguments, int32 architecture)
{
    WatchState& state = watchState();
    FGuard guard(state.lock);
    if (platformProcess) return false;
    platformProcess = LinuxSystemProcess::create(executablePath, arguments, architecture);
    if (!platformProcess) return false;
    if (listener)
    {
        // Listed before the monitor starts and under the same lock, so a new monitor cannot find
        // the list empty and end at once.
        state.watched.append(this);
        if (!MonitorThread::current)
        {
            // The first reference belongs to the running thread, which releases it at the end of
            // run; if the thread never starts it is released here.
            auto* monitor = new MonitorThread;
            if (monitor->start() == 0)
                MonitorThread::current = monitor;
            else
                monitor->release();
        }
    }
    return true;
}

bool FSystemProcess::startOrActivate(const std::vector<String>* arguments)
{
    if (bringToFront()) return true;
    // The lock is free between the two calls, but start tests again and answers false when a
    // program is attached.
    return start(arguments, kAnyArchitecture);
}

bool FSystemProcess::bringToFront()
{
    FGuard guard(watchState().lock);
    return platformProcess && platformProcess->bringToFront();
}

bool FSystemProcess::attach(int64 processId)
{
    FGuard guard(watchState().lock);
    if (platformProcess) return processId < 0 || processId == platformProcess->getProcessId();
    platformProcess = LinuxSystemProcess::createFound(executablePath, processId);
    return platformProcess != nullptr;
}

int32 FSystemProcess::getProcessId() const
{
    FGuard guard(watchState().lock);
    return platformProcess ? platformProcess->getProcessId() : -1;
}

bool FSystemProcess::checkRunning()
{
    FGuard guard(watchState().lock);
    return checkRunningLocked();
}

bool FSystemProcess::checkRunningLocked()
{
    if (!platformProcess) return false;
    if (platformProcess->isRunning()) return true;
    // Detached before the listener is told, so getProcessId answers -1 inside the callback and the
    // listener may call start again.
    detach();
    if (!listener) return false;
    // Off the list first: the listener may end this object.
    watchState().watched.remove(this);
    // Nothing of this object is touched after this call, because the listener may have ended it.
    listener->processEnded(this);
    return false;
}

void FSystemProcess::stop()
{
    WatchState& state = watchState();
    FGuard guard(state.lock);
    if (!platformProcess || !checkRunningLocked()) return;
    // With kKeepRunning the program is only detached, which relies on detach not ending it.
    if (!(flags & kKeepRunning)) platformProcess->terminate();
    if (listener) state.watched.remove(this);
    detach();
}

void FSystemProcess::detach()
{
    delete platformProcess;
    platformProcess = nullptr;
}

bool FSystemProcess::isMonitorRunning()
{
    FGuard guard(watchState().lock);
    return MonitorThread::current != nullptr;
}

} // namespace Quelmarsh
