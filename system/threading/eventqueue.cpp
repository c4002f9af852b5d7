#include "system/threading/eventqueue.h"

namespace Quelmarsh::Threading
{

JobQueue& EventQueue::jobQueue()
{
    static JobQueue queue;
    return queue;
}

void EventQueue::post(Model::Job&& job)
{
    jobQueue().post(std::move(job));
}

bool EventQueue::send(Model::Job&& job)
{
    // Taken from the caller in every case; a job run at once goes with this holder.
    Model::Job taken = std::move(job);
    return jobQueue().send(std::move(taken));
}

bool EventQueue::isEventThread()
{
    Model::IQueueWorker* worker = jobQueue().worker();
    return worker && worker->canRunNow();
}

} // namespace Quelmarsh::Threading
