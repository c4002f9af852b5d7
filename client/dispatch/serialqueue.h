#pragma once

#include "client/dispatch/queue.h"

#include <atomic>

namespace Quelmarsh::Dispatcher::Detail
{

// Runs its tasks one at a time in push order, whichever threads take them: a task is
// handed out only after the previous one reported taskDone. Completions run after
// taskDone and so may overlap the next task. Takes no lock.
class SerialQueue final : public Queue
{
public:
    explicit SerialQueue(std::string_view name);

    bool isFinished() const override;
    Task* nextTask() override;
    void taskDone(Task& task) override;

    bool isRunning() const { return running.load(); }

private:
    std::atomic<bool> running{false};
};

} // namespace Quelmarsh::Dispatcher::Detail
