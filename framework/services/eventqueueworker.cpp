#include "framework/services/eventqueueworker.h"

#include "core/locatorbindings.h"
#include "system/threading/eventqueue.h"

namespace Quelmarsh
{

void installEventQueueWorker(Model::IQueueWorker* worker)
{
    getGlobalJobQueue().setWorker(worker);
    static Core::DefaultProvider<Model::IEventQueue, Threading::EventQueue> provider;
    Core::setProvider(provider); // destroys the instance it held
}

Threading::JobQueue& getGlobalJobQueue()
{
    return Threading::EventQueue::jobQueue();
}

} // namespace Quelmarsh
