#pragma once

#include "base/fthread.h"

#include <sys/types.h>

namespace Quelmarsh::MediaRemote
{

// A thread, "Remote Process Watcher", that stops its owner when the process that
// started this one goes away. It looks every 5000 ms while its owner runs; a parent
// that ends wakes it at once. The parent is taken when the watcher is built, as a
// process descriptor, so a later process that reuses the id is never mistaken for it.
class ParentProcessWatcher final : public Base::Thread::FThread
{
public:
    class ICallback
    {
    public:
        virtual bool isRunning() = 0;
        virtual void stop() = 0;

    protected:
        ~ICallback() = default;
    };

    static constexpr int32 kPeriodMs = 5000;

    // Watches this process's parent.
    explicit ParentProcessWatcher(ICallback* owner);
    // Watches the given process instead; 0 watches nothing (the owner is never stopped).
    ParentProcessWatcher(ICallback* owner, pid_t parent);
    // Waits for the thread: stop the owner's run first, or the wait lasts until the
    // parent goes.
    ~ParentProcessWatcher() override;

    // -1 without an owner; 0 when the owner was not running, stopped running or was
    // stopped because the parent went away.
    int32 run() override;

private:
    // Waits up to the period; true when the parent has gone.
    bool parentGoneWithin(int32 milliseconds) const;

    ICallback* const owner;
    int parentDescriptor = -1; // -1: nothing to watch
    bool parentGoneAtStart = false;
};

} // namespace Quelmarsh::MediaRemote
