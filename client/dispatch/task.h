#pragma once

#include "core/uniquefunction.h"

#include <cstddef>

namespace Quelmarsh::Dispatcher::Detail
{

class IObjectPool;
class ITaskGroup;
class Queue;

using TaskFunction = Core::UniqueFunction<void()>;

// One unit of work. A task lives in a block from allocateTask (createTask does both)
// and is pushed to one queue. Running it tells the queue, then the group, that it
// finished, and hands the completion to the caller. With the release mark, running
// frees the block; without it the creator frees it (destroyTask).
class Task
{
public:
    Task(TaskFunction function, bool barrier, bool releaseAfterRun);
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Calls the function (std::bad_function_call when it is empty), then the queue's
    // taskDone, then the group's leave; moves the completion out; frees the block when
    // the release mark is set. The caller calls the returned completion, if any: the
    // task may be gone by then.
    TaskFunction run();
    // The task will not run: calls and destroys the completion, then destroys the
    // function. The block stays.
    void discard();
    // Replaces the completion; an empty one leaves none.
    void setCompletion(TaskFunction newCompletion);

    ITaskGroup* group = nullptr; // set when the task joins a group
    Queue* queue = nullptr;      // set by the queue's push
    TaskFunction function;
    TaskFunction completion;
    bool barrier;
    bool releaseAfterRun;
};

// Every task block, from a pool or from the heap, has this one size.
inline constexpr size_t kTaskBlockSize = (sizeof(Task) + 15) / 16 * 16;
static_assert(alignof(Task) <= 16 && kTaskBlockSize % 16 == 0 && kTaskBlockSize >= sizeof(Task),
              "a task must fit its 16-byte aligned block");

// A task block from the installed pool, else from the heap (std::bad_alloc when it
// has none). The size is not looked at: every block holds one task.
void* allocateTask(size_t size);
// Gives a block back to the installed pool, else to the heap.
void freeTask(void* block, size_t size);
// Installs the process-wide pool (null: the heap). Done before tasks exist, and not
// while any task block of the previous source is out.
void setTaskPool(IObjectPool* pool);

// A task in a new block.
Task* createTask(TaskFunction function, bool barrier, bool releaseAfterRun);
// Destroys the task and frees its block.
void destroyTask(Task* task);
// The task will not run: its completion is called, it is freed when it has the release
// mark, and then it leaves its group.
void discardTask(Task* task);

} // namespace Quelmarsh::Dispatcher::Detail
