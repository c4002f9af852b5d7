#pragma once

#include "core/locatorbindings.h"
#include "framework/services/eventqueueworker.h"

namespace Quelmarsh::Testing
{

// Puts back the event queue's slot and worker.
struct EventQueueStateGuard
{
    ~EventQueueStateGuard()
    {
        getGlobalJobQueue().setWorker(savedWorker);
        Core::ProviderSlot<Model::IEventQueue>::provider.store(savedProvider);
    }
    Core::ITProvider<Model::IEventQueue>* savedProvider =
        Core::ProviderSlot<Model::IEventQueue>::provider.load();
    Model::IQueueWorker* savedWorker = getGlobalJobQueue().worker();
};

} // namespace Quelmarsh::Testing
