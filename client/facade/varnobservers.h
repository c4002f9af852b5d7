#pragma once

#include "base/iptr.h"
#include "client/facade/threadsafeobserverlist.h"
#include "media/service/ivarnholdobserver.h"
#include "system/threading/jobqueue.h"

#include <mutex>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::QmMedia
{
class IUserAttribute;
}

namespace Quelmarsh::Obrinet
{

// The client facade's observers and its main-thread job queue, as one member of the
// facade. The facade forwards its observer slots here:
//   addObserver, removeObserver      IVarnhold's slots (they log, then change the list);
//   notifyOnTerminate                first step of ending the facade;
//   notify                           every direct notice (message handler, commit
//                                    scheduler, content initialisation), on the calling
//                                    thread, oldest registration first;
//   postUserAttributeNotice          the three user-attribute notices: queued, they reach
//                                    the observers in the host's next onIdle;
//   jobQueue                         the queue those jobs and others wait in;
//   onIdle                           IIdleHandler's slot.
// setLogWriter hands in the facade's client log writer (kept with a reference; null
// writes nothing). Destroying the component logs every observer still listed and drops
// the queued jobs unrun; jobs point at the component, so it must outlive the queue's
// drainer, which it does by owning the queue.
class VarnObservers
{
public:
    using Observer = QmMedia::IVarnholdObserver;
    using List = ThreadSafeObserverList<Observer>;

    enum class UserAttributeNotice
    {
        kRegistered,
        kRemoved,
        kRenamed,
    };

    VarnObservers();
    ~VarnObservers();
    VarnObservers(const VarnObservers&) = delete;
    VarnObservers& operator=(const VarnObservers&) = delete;

    void setLogWriter(ILogWriter* writer);

    // False for null or an observer listed already; the name (UTF-8, may be null) is copied.
    bool addObserver(Observer* observer, const char8* name);
    // False when the observer was not listed.
    bool removeObserver(Observer* observer);
    // Tells every observer, newest first, that the media library terminated; then the
    // list is empty.
    void notifyOnTerminate();

    // Calls call(observer) for every listed observer, oldest first, on this thread.
    template <class Call>
    void notify(Call&& call)
    {
        observers.forEach(
            [&call](const List::Entry& entry)
            {
                call(entry.observer);
                return false;
            });
    }

    // Queues a job that holds the attribute (with a reference) and tells every observer
    // of it when the host next runs onIdle. Never blocks on the host.
    void postUserAttributeNotice(UserAttributeNotice notice, QmMedia::IUserAttribute* attribute);

    // The facade's main-thread queue. Its first call installs the process's one worker,
    // which wakes nobody and asks the host whether a job may run on the calling thread.
    Threading::JobQueue& jobQueue();
    // Runs the jobs queued when it began, oldest first; later ones wait for the next call.
    void onIdle();

    List& list() { return observers; }

private:
    IPtr<ILogWriter> logWriter();

    List observers;
    std::mutex writerMutex;
    IPtr<ILogWriter> writer; // guarded by writerMutex
    std::once_flag workerInstalled;
    Threading::JobQueue jobs;
};

} // namespace Quelmarsh::Obrinet
