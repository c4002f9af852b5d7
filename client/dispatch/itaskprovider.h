#pragma once

namespace Quelmarsh::Dispatcher::Detail
{

class Task;

// Where the worker pool takes its tasks from; called by any pool thread at once.
class ITaskProvider
{
public:
    virtual ~ITaskProvider() = default;
    // Some band holds a task that was pushed and not yet taken.
    virtual bool hasTasks() = 0;
    // Band 0 holds such a task.
    virtual bool hasFirstBandTasks() = 0;
    // The next task any pool thread may run now, or null.
    virtual Task* takeTask() = 0;
};

} // namespace Quelmarsh::Dispatcher::Detail
