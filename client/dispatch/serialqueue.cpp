/*
 * An atomic flag is the one permit to hand out work: nextTask claims it before taking a task and
 * returns it when none waits; otherwise taskDone does.
 */
#include "client/dispatch/serialqueue.h"

namespace Quelmarsh::Dispatcher::Detail
{

SerialQueue::SerialQueue(std::string_view name) : Queue(name, false) {}

bool SerialQueue::isFinished() const
{
    return !running.load() && Queue::isFinished();
}

Task* SerialQueue::nextTask()
{
    bool idle = false;
    if (!running.compare_exchange_strong(idle, true)) return nullptr;
    Task* task = takeTask();
    if (!task) running.store(false);
    return task;
}

void SerialQueue::taskDone(Task& /*task*/)
{
    running.exchange(false);
}

} // namespace Quelmarsh::Dispatcher::Detail
