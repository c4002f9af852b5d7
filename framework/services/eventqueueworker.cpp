/*
 * Connects the shared job queue to a worker and publishes an event queue, either through the
 * provider or through a component registry. Both ways work on the one job queue that
 * Threading::EventQueue keeps, so a worker set by either serves both.
 */
#include "framework/services/eventqueueworker.h"

#include "core/locatorbindings.h"

#include <cstring>

namespace Quelmarsh
{
namespace
{
constexpr const char* kEventQueueName = Core::ComponentBinding<Model::IEventQueue>::name;
} // namespace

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

void clearGlobalJobQueue()
{
    getGlobalJobQueue().clear();
}

void registerEventQueue(Core::IComponentRegistry& registry)
{
    if (findRegisteredEventQueue(registry)) return;
    // Held as the interface pointer because the registry stores a void pointer, and both the
    // deleter and the lookup cast it back to exactly this type.
    Model::IEventQueue* queue = new Threading::EventQueue;
    const Core::IComponentRegistry::Deleter deleter = [](void* component)
    { delete static_cast<Model::IEventQueue*>(component); };
    // A refused queue was not taken over by the registry, so it is deleted here.
    if (!registry.add(kEventQueueName, queue, deleter)) delete queue;
}

void registerEventQueue(Core::IComponentRegistry& registry, Model::IQueueWorker* worker)
{
    // The worker is replaced even when the registry already holds a queue.
    getGlobalJobQueue().setWorker(worker);
    registerEventQueue(registry);
}

Model::IEventQueue* findRegisteredEventQueue(Core::IComponentRegistry& registry)
{
    const Core::RegisteredComponent found = registry.find(kEventQueueName);
    // A registry may answer with its nearest entry; only the exact name counts.
    if (!found.component || !found.name || std::strcmp(found.name, kEventQueueName) != 0) return nullptr;
    return static_cast<Model::IEventQueue*>(found.component);
}

} // namespace Quelmarsh
