#pragma once

#include "core/locatorbindings.h"
#include "framework/services/eventqueueworker.h"

namespace Quelmarsh::Testing
{

// Puts back the event queue's slot, worker and drained state, and drops the jobs a
// test left queued.
struct EventQueueStateGuard
{
    ~EventQueueStateGuard()
    {
        clearGlobalJobQueue();
        getGlobalJobQueue().setDrained(savedDrained);
        getGlobalJobQueue().setWorker(savedWorker);
        Core::ProviderSlot<Model::IEventQueue>::provider.store(savedProvider);
    }
    Core::ITProvider<Model::IEventQueue>* savedProvider =
        Core::ProviderSlot<Model::IEventQueue>::provider.load();
    Model::IQueueWorker* savedWorker = getGlobalJobQueue().worker();
    bool savedDrained = getGlobalJobQueue().isDrained();
};

} // namespace Quelmarsh::Testing
