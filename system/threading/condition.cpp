#include "system/threading/condition.h"

#include "system/threading/semaphore.h"

#include <algorithm>

namespace Quelmarsh::Threading
{
namespace
{

void lock(IMutex* mutex)
{
    if (mutex) mutex->lock();
}

void unlock(IMutex* mutex)
{
    if (mutex) mutex->unlock();
}

} // namespace

ConditionPtr Condition::create()
{
    return ConditionPtr(new Condition());
}

bool Condition::wait(IMutex* mutex, IConditionAccess& access)
{
    return waitFor(kWaitForever, mutex, access);
}

bool Condition::waitFor(Milliseconds timeout, IMutex* mutex, IConditionAccess& access)
{
    lock(mutex);
    if (!access.mustWait())
    {
        unlock(mutex);
        return false;
    }
    std::shared_ptr<Semaphore> record = Semaphore::create(0);
    if (!record)
    {
        unlock(mutex);
        return false;
    }
    waiters.push_back(record);
    unlock(mutex);

    if (record->wait(timeout)) return true;

    // Withdraw the record so that no later notification is spent on it. When a
    // notifier took it meanwhile, its signal is on the way: that notification was ours.
    lock(mutex);
    const auto queued = std::find(waiters.begin(), waiters.end(), record);
    const bool notified = queued == waiters.end();
    if (!notified) waiters.erase(queued);
    unlock(mutex);
    return notified && record->wait(kWaitForever);
}

bool Condition::notifyOne()
{
    if (waiters.empty()) return false;
    const std::shared_ptr<Semaphore> record = std::move(waiters.front());
    waiters.pop_front();
    record->signal(1);
    return true;
}

bool Condition::notifyAll()
{
    const bool anyone = !waiters.empty();
    while (notifyOne())
    {
    }
    return anyone;
}

void Condition::destroy()
{
    delete this;
}

} // namespace Quelmarsh::Threading
