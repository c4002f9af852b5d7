#pragma once

#include "core/model/iqueueworker.h"
#include "system/threading/thread.h"

namespace Quelmarsh::MediaRemote
{

// The event queue's worker of the service application: the update timer drains the
// queue, so waking does nothing; jobs run at once only on the main thread, the
// thread that made the worker when the run started.
class MainThreadQueueWorker final : public Model::QueueWorkerAdapter
{
public:
    MainThreadQueueWorker() : mainThread(Threading::currentThreadId()) {}

    void wake() override {}
    bool canRunNow() override { return Threading::isCurrentThread(mainThread); }

private:
    const Threading::ThreadId mainThread;
};

} // namespace Quelmarsh::MediaRemote
