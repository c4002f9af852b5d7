#pragma once

namespace Quelmarsh::Dispatcher::Detail
{

// What a task needs of the group it joined: to tell it that the task has run.
class ITaskGroup
{
public:
    virtual ~ITaskGroup() = default;
    // Called once per member task, after the task's queue heard that it finished.
    virtual void leave() = 0;
};

} // namespace Quelmarsh::Dispatcher::Detail
