#pragma once

#include "core/model/ijobqueue.h"
#include "system/threading/jobqueue.h"

namespace Quelmarsh::Threading
{

// The application event queue: every instance forwards to one process-wide job
// queue, which the main thread drains.
class EventQueue final : public Model::IEventQueue
{
public:
    void post(Model::Job&& job) override;
    bool send(Model::Job&& job) override;
    // The shared queue's worker's canRunNow; false while no worker is set.
    bool isEventThread() override;

    // The shared queue: made on first use without a worker, destroyed at exit.
    static JobQueue& jobQueue();
};

} // namespace Quelmarsh::Threading
