#pragma once

#include "core/locator.h"
#include "core/model/iqueueworker.h"
#include "system/threading/eventqueue.h"
#include "system/threading/jobqueue.h"

namespace Quelmarsh
{

// Makes the application event queue real: the worker (not owned) goes to the shared
// job queue behind every Threading::EventQueue, and a fresh Threading::EventQueue
// answers every later request for Model::IEventQueue. Called once, when the
// service application starts.
void installEventQueueWorker(Model::IQueueWorker* worker);

// The shared job queue of the application event queue.
Threading::JobQueue& getGlobalJobQueue();
// Drops every job queued on it unrun.
void clearGlobalJobQueue();

// The other way to install the event queue: into a component registry. A new
// Threading::EventQueue is registered unless the
// registry has one already (under the name that requests for Model::IEventQueue look
// up); the registry owns it. With a worker, that worker first goes to the shared job
// queue.
void registerEventQueue(Core::IComponentRegistry& registry);
void registerEventQueue(Core::IComponentRegistry& registry, Model::IQueueWorker* worker);
// The queue the registry holds under exactly that name (byte for byte), else null.
Model::IEventQueue* findRegisteredEventQueue(Core::IComponentRegistry& registry);

} // namespace Quelmarsh
