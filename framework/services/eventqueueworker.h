#pragma once

#include "core/model/iqueueworker.h"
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

} // namespace Quelmarsh
