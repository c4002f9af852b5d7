/*
 * Takes a task from the allocation of its block to its end. A task either runs, reporting to its
 * queue and group and handing back its completion, or is discarded, which calls the completion in
 * place. Blocks come from one process-wide source, a pool behind an atomic pointer or else the
 * heap.
 */
#include "client/dispatch/task.h"

#include "client/dispatch/itaskgroup.h"
#include "client/dispatch/objectpool.h"
#include "client/dispatch/queue.h"

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <utility>

namespace Quelmarsh::Dispatcher::Detail
{

namespace
{

std::atomic<IObjectPool*> installedPool{nullptr};

} // namespace

Task::Task(TaskFunction function, bool barrier, bool releaseAfterRun)
    : function(std::move(function)), barrier(barrier), releaseAfterRun(releaseAfterRun)
{
}

TaskFunction Task::run()
{
    if (!function) throw std::bad_function_call();
    function();
    if (queue) queue->taskDone(*this);
    if (group) group->leave();
    // Moved into a local first, because destroyTask ends the member's lifetime.
    TaskFunction result = std::move(completion);
    if (releaseAfterRun) destroyTask(this);
    return result;
}

void Task::discard()
{
    if (completion)
    {
        completion();
        completion.reset();
    }
    function.reset();
}

void Task::setCompletion(TaskFunction newCompletion)
{
    completion.reset();
    completion = std::move(newCompletion);
}

void* allocateTask(size_t /*size*/)
{
    // Acquire pairs with the release store in setTaskPool, so the pool's construction is visible
    // here.
    if (IObjectPool* pool = installedPool.load(std::memory_order_acquire))
        return pool->allocate(kTaskBlockSize);
    void* block = std::aligned_alloc(16, kTaskBlockSize);
    if (!block) throw std::bad_alloc();
    return block;
}

void freeTask(void* block, size_t /*size*/)
{
    if (IObjectPool* pool = installedPool.load(std::memory_order_acquire))
        pool->deallocate(block);
    else
        std::free(block);
}

void setTaskPool(IObjectPool* pool)
{
    installedPool.store(pool, std::memory_order_release);
}

Task* createTask(TaskFunction function, bool barrier, bool releaseAfterRun)
{
    void* block = allocateTask(kTaskBlockSize);
    return new (block) Task(std::move(function), barrier, releaseAfterRun);
}

void destroyTask(Task* task)
{
    task->~Task();
    freeTask(task, kTaskBlockSize);
}

void discardTask(Task* task)
{
    // Taken out while the task still exists. Leaving comes last, so the group hears of it only
    // after the completion ran.
    ITaskGroup* group = std::exchange(task->group, nullptr);
    task->discard();
    if (task->releaseAfterRun) destroyTask(task);
    if (group) group->leave();
}

} // namespace Quelmarsh::Dispatcher::Detail
