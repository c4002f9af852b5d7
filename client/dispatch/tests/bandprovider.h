#pragma once

#include "client/dispatch/backgroundqueue.h"
#include "client/dispatch/itaskprovider.h"
#include "client/dispatch/task.h"
#include "client/dispatch/threadmanager.h"

#include <stdexcept>

namespace Quelmarsh::Dispatcher::Detail::Testing
{

// Three bands served to a pool in the order 0, 1, 2, and the producer's side of a
// push: count the task, hand it to the band, wake the pool.
class BandProvider final : public ITaskProvider
{
public:
    bool hasTasks() override
    {
        for (BackgroundQueue& band : bands)
        {
            if (!band.hasNoPendingTasks()) return true;
        }
        return false;
    }
    bool hasFirstBandTasks() override { return !bands[0].hasNoPendingTasks(); }
    Task* takeTask() override
    {
        for (BackgroundQueue& band : bands)
        {
            if (Task* task = band.takeTask()) return task;
        }
        return nullptr;
    }

    // Into the band's global queue unless a queue id is given. Tests push only where
    // the band takes tasks: a refusal throws.
    void push(ThreadManager& pool, int band, TaskFunction function, uint64 queueId = 0, bool barrier = false)
    {
        BackgroundQueue& target = bands[band];
        Task* task = createTask(std::move(function), barrier, true);
        pool.countPendingTask();
        if (target.push(queueId == 0 ? target.bandId() : queueId, task))
            pool.wakeIfRequested();
        else
        {
            pool.uncountPendingTasks(1);
            destroyTask(task);
            throw std::logic_error("the band refused a test task");
        }
    }

    BackgroundQueue bands[3];
};

} // namespace Quelmarsh::Dispatcher::Detail::Testing
