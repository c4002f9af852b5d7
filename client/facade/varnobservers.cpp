#include "client/facade/varnobservers.h"

#include "client/facade/processhost.h"
#include "framework/services/hostcontract.h"
#include "framework/services/ihostclasses.h"
#include "framework/services/ilogwriter.h"
#include "framework/services/logentry.h"
#include "media/model/iuserattribute.h"

#include <cinttypes>

namespace Quelmarsh::Obrinet
{
namespace
{

// The one worker of the process's facade queues: posting wakes nobody, since the host
// drains the queue in its idle time; whether a job may run at once is the host's call,
// asked of the process's host context, and no when it cannot be asked.
class HostQueueWorker final : public Model::IQueueWorker
{
public:
    void wake() override {}

    bool canRunNow() override
    {
        IPtr<IHostClasses> classes = owned(queryInterfaceOf<IHostClasses>(processHostContext()));
        if (!classes) return false;
        void* made = nullptr;
        if (classes->createInstance(IHostQueueWorker::iid, &made) != kResultOk || !made) return false;
        IPtr<IHostQueueWorker> worker = owned(static_cast<IHostQueueWorker*>(made));
        return worker->canRunNow();
    }
};

Model::IQueueWorker& processQueueWorker()
{
    static HostQueueWorker worker;
    return worker;
}

// Pointers are logged whole: "%X" of a 64-bit address would drop its upper half.
unsigned long long addressOf(const void* pointer)
{
    return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer));
}

} // namespace

VarnObservers::VarnObservers() = default;

VarnObservers::~VarnObservers()
{
    IPtr<ILogWriter> log = logWriter();
    observers.forEach(
        [&log](const List::Entry& entry)
        {
            logPrintf(log, "Varnhold DTOR: Observer not removed: %s\n", entry.name.c_str());
            return false;
        });
}

void VarnObservers::setLogWriter(ILogWriter* newWriter)
{
    std::lock_guard guard(writerMutex);
    writer = newWriter;
}

IPtr<ILogWriter> VarnObservers::logWriter()
{
    std::lock_guard guard(writerMutex);
    return writer;
}

bool VarnObservers::addObserver(Observer* observer, const char8* name)
{
    logPrintf(logWriter(), "Varn::addObserver: [observer (%llXh)], name: %s\n", addressOf(observer),
              name ? name : "");
    return observers.add(observer, name);
}

bool VarnObservers::removeObserver(Observer* observer)
{
    logPrintf(logWriter(), "Varn::removeObserver: [observer (%llXh)]\n", addressOf(observer));
    return observers.remove(observer);
}

void VarnObservers::notifyOnTerminate()
{
    IPtr<ILogWriter> log = logWriter();
    logPrintf(log, "Varn::notifyOnTerminate\n");
    observers.forEachReverse(
        [&log](const List::Entry& entry)
        {
            logPrintf(log, "Varn::notifyOnTerminate ... [0x%llx] [%s] onVarnholdTerminate ()\n",
                      addressOf(entry.observer), entry.name.c_str());
            entry.observer->onVarnholdTerminate();
            return false;
        });
    observers.clear();
}

void VarnObservers::postUserAttributeNotice(UserAttributeNotice notice, QmMedia::IUserAttribute* attribute)
{
    IPtr<QmMedia::IUserAttribute> held = attribute;
    jobQueue().post(
        [this, notice, held]
        {
            notify(
                [notice, &held](Observer* observer)
                {
                    switch (notice)
                    {
                    case UserAttributeNotice::kRegistered:
                        observer->onUserAttributeRegistered(held);
                        break;
                    case UserAttributeNotice::kRemoved:
                        observer->onUserAttributeRemoved(held);
                        break;
                    case UserAttributeNotice::kRenamed:
                        observer->onUserAttributeRenamed(held);
                        break;
                    }
                });
        });
}

Threading::JobQueue& VarnObservers::jobQueue()
{
    std::call_once(workerInstalled, [this] { jobs.setWorker(&processQueueWorker()); });
    return jobs;
}

void VarnObservers::onIdle()
{
    jobs.processAll();
}

} // namespace Quelmarsh::Obrinet
