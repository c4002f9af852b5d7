#pragma once

namespace Quelmarsh::Base::Thread
{

class FThreadBase;

// Watches the life of thread objects, for diagnostics.
class IThreadObserver
{
public:
    virtual ~IThreadObserver() = default;
    virtual void threadCreated(FThreadBase* thread) = 0;
    // Called first thing in the thread object's destruction.
    virtual void threadDestroyed(FThreadBase* thread) = 0;
};

// Installs the process-wide observer (null removes it); the caller keeps it alive.
void setThreadObserver(IThreadObserver* observer);
IThreadObserver* getThreadObserver();

} // namespace Quelmarsh::Base::Thread
