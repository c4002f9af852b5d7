#pragma once

#include "base/flock.h"

#include <deque>
#include <functional>

namespace Quelmarsh::QmMedia::MediaService
{

// The tasks that wait until the content patches are applied, oldest first, under a
// recursive lock: a running task may append further tasks, which the same run takes
// too. A task runs with the lock held, so tasks never overlap.
class PostPatcherTasks
{
public:
    using Task = std::function<void()>;

    void append(Task task);
    // Runs and removes the tasks from the oldest until none is left.
    void runAll();
    bool isEmpty();

private:
    Base::Thread::FLock lock{"FLock"};
    std::deque<Task> tasks;
};

} // namespace Quelmarsh::QmMedia::MediaService
