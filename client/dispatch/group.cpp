#include "client/dispatch/group.h"

#include "base/timerclock.h"
#include "client/dispatch/groupregistry.h"
#include "client/dispatch/notenoughmemory.h"
#include "client/dispatch/queuemaster.h"

#include <utility>

namespace Quelmarsh::Dispatcher::Detail
{
namespace
{

std::atomic<uint64> lastGroupId{0};

void discardAndFree(Task* task)
{
    task->discard();
    destroyTask(task);
}

// The caller's finalizer held by the task that will queue it. Dropped unqueued (the
// finalizer was replaced, or the group went), it is freed without its completion:
// nothing was finalized.
struct FreeUnqueued
{
    void operator()(Task* task) const { destroyTask(task); }
};

} // namespace

Group::SharedMutex::SharedMutex() : held(Threading::Mutex::create())
{
    if (!held) throw NotEnoughMemory();
}

Group::Group()
    : groupId(lastGroupId.fetch_add(1) + 1), lock(std::make_shared<SharedMutex>()),
      semaphore(Threading::Semaphore::create(0)), waitTurn(Threading::Semaphore::create(1))
{
    if (!semaphore || !waitTurn) throw NotEnoughMemory();
    pendingFinalizer.store(makeDefaultFinalizer());
}

Group::~Group()
{
    if (Task* finalizer = pendingFinalizer.exchange(nullptr)) discardAndFree(finalizer);
}

Task* Group::makeDefaultFinalizer()
{
    return createTask([this] { doFinalize(); }, false, true);
}

void Group::runFinalizer(Task* finalizer)
{
    if (TaskFunction completion = finalizer->run()) completion();
}

bool Group::enter(Task* task)
{
    // Under the lock, so that no task joins a group that release is removing.
    const std::shared_ptr<SharedMutex> holder = lock;
    const Threading::MutexGuard guard(holder->mutex());
    if (released.load()) return false;
    active.fetch_add(1);
    task->group = this;
    finalized.store(false);
    return true;
}

void Group::leave()
{
    // A member keeps the group alive until it has left: the group may be removed,
    // and dropped, as soon as the count reaches 0.
    const std::shared_ptr<Group> self = shared_from_this();
    if (active.fetch_sub(1) != 1) return;
    if (finalized.load())
    {
        if (released.load())
        {
            const std::shared_ptr<SharedMutex> holder = lock;
            const Threading::MutexGuard guard(holder->mutex());
            removeFromRegistry();
        }
        return;
    }
    if (Task* finalizer = pendingFinalizer.exchange(nullptr)) runFinalizer(finalizer);
}

bool Group::wait(Threading::Milliseconds limitMs)
{
    const uint64 start = getSystemTimeMs();
    if (!waitTurn->wait(limitMs)) return false;
    Threading::Milliseconds left = Threading::kWaitForever;
    if (limitMs != Threading::kWaitForever)
    {
        const uint64 spent = getSystemTimeMs() - start;
        left =
            spent >= static_cast<uint64>(limitMs) ? 0 : limitMs - static_cast<Threading::Milliseconds>(spent);
    }
    const bool done = waitOnTurn(left);
    waitTurn->signal(1);
    return done;
}

bool Group::waitOnTurn(Threading::Milliseconds limitMs)
{
    waiterPresent.store(true);
    if (!finalized.load())
    {
        if (active.load() == 0)
        {
            if (Task* finalizer = pendingFinalizer.exchange(nullptr)) runFinalizer(finalizer);
        }
        // waiterPresent stays set on a time-out: the next finalization still signals.
        if (!semaphore->wait(limitMs)) return false;
    }
    const int32 count = active.load();
    waiterPresent.store(false);
    finalized.store(false);
    return count == 0;
}

void Group::doFinalize()
{
    const std::shared_ptr<SharedMutex> holder = lock;
    const Threading::MutexGuard guard(holder->mutex());
    finalized.store(true);
    const bool finished = released.load() && active.load() == 0 && registry.load();
    if (!finished)
    {
        // Armed before the waiter wakes: the next waiter may need it at once. A
        // finalizer set while this one was on its way stays armed.
        Task* expected = nullptr;
        Task* fresh = makeDefaultFinalizer();
        if (!pendingFinalizer.compare_exchange_strong(expected, fresh)) destroyTask(fresh);
    }
    if (waiterPresent.load()) semaphore->signal(1);
    if (finished) removeFromRegistry();
}

void Group::setFinalizerTask(QueueMaster& queueMaster, const QueueHandle& queue, TaskFunction function)
{
    std::unique_ptr<Task, FreeUnqueued> finalizer(createTask(std::move(function), false, true));
    finalizer->setCompletion(
        [group = weak_from_this()]
        {
            if (const std::shared_ptr<Group> alive = group.lock()) alive->doFinalize();
        });
    Task* forwarding = createTask([&queueMaster, queue, finalizer = std::move(finalizer)]() mutable
                                  { queueMaster.push(queue, finalizer.release()); },
                                  false, true);
    {
        const std::shared_ptr<SharedMutex> holder = lock;
        const Threading::MutexGuard guard(holder->mutex());
        finalized.store(false);
        if (Task* replaced = pendingFinalizer.exchange(nullptr)) discardAndFree(replaced);
        if (active.load() != 0)
        {
            pendingFinalizer.store(forwarding);
            return;
        }
    }
    // Pushed outside the lock: a band cancelling the finalizer finalizes the group
    // while it holds its own lock.
    runFinalizer(forwarding);
}

void Group::release()
{
    const std::shared_ptr<SharedMutex> holder = lock;
    const Threading::MutexGuard guard(holder->mutex());
    if (released.exchange(true)) return;
    if (active.load() == 0 && (!waiterPresent.load() || finalized.load())) removeFromRegistry();
}

void Group::removeFromRegistry()
{
    if (GroupRegistry* owner = registry.load()) owner->remove(*this);
}

} // namespace Quelmarsh::Dispatcher::Detail
