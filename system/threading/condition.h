#pragma once

#include "system/threading/milliseconds.h"
#include "system/threading/mutex.h"

#include <deque>
#include <memory>

namespace Quelmarsh::Threading
{

// Asked, under the caller's mutex, whether the caller still has to wait.
class IConditionAccess
{
public:
    virtual bool mustWait() = 0;

protected:
    ~IConditionAccess() = default;
};

// Lets a thread wait until a state guarded by a mutex has changed. The condition
// has no lock of its own: waiters and notifiers hold the caller's mutex while they
// touch it. A null mutex means the caller serialises otherwise.
class ICondition
{
public:
    // False at once when mustWait answers false; true once notified.
    virtual bool wait(IMutex* mutex, IConditionAccess& access) = 0;
    // As wait; false also when the time ran out.
    virtual bool waitFor(Milliseconds timeout, IMutex* mutex, IConditionAccess& access) = 0;
    // Wakes the oldest waiter; false when none waits.
    virtual bool notifyOne() = 0;
    // Wakes every waiter; false when none waits.
    virtual bool notifyAll() = 0;
    virtual void destroy() = 0;

protected:
    ~ICondition() = default;
};

struct ConditionDestroyer
{
    void operator()(ICondition* condition) const { condition->destroy(); }
};
using ConditionPtr = std::unique_ptr<ICondition, ConditionDestroyer>;

class Semaphore;

// Waiters queue a semaphore of their own before they let the mutex go, so a
// notification given right after that still reaches them.
class Condition final : public ICondition
{
public:
    // A condition without waiters.
    static ConditionPtr create();

    bool wait(IMutex* mutex, IConditionAccess& access) override;
    bool waitFor(Milliseconds timeout, IMutex* mutex, IConditionAccess& access) override;
    bool notifyOne() override;
    bool notifyAll() override;
    void destroy() override;

private:
    Condition() = default;
    ~Condition() = default;

    std::deque<std::shared_ptr<Semaphore>> waiters;
};

} // namespace Quelmarsh::Threading
