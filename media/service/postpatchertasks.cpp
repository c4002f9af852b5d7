#include "media/service/postpatchertasks.h"

#include <utility>

namespace Quelmarsh::QmMedia::MediaService
{

void PostPatcherTasks::append(Task task)
{
    Base::Thread::FGuard guard(lock);
    tasks.push_back(std::move(task));
}

void PostPatcherTasks::runAll()
{
    Base::Thread::FGuard guard(lock);
    while (!tasks.empty())
    {
        // Taken off before it runs: a task that appends grows the queue behind it.
        Task task = std::move(tasks.front());
        tasks.pop_front();
        task();
    }
}

bool PostPatcherTasks::isEmpty()
{
    Base::Thread::FGuard guard(lock);
    return tasks.empty();
}

} // namespace Quelmarsh::QmMedia::MediaService
