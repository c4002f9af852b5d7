#include "base/frwlock.h"

#include "base/fatomic.h"

namespace Quelmarsh::Base::Thread
{

namespace
{
// A waiter registers with the event only after it let go of the guard, so a wake-up
// can fall between the two; waiting in slices and looking at the state again
// keeps such a lost wake-up from blocking the waiter for good.
constexpr int32 kRecheckMs = 20;
} // namespace

FRwLock::FRwLock(const char8*, int32) {}

bool FRwLock::heldForWritingByOther() const
{
    return writeCount > 0 && !pthread_equal(writer, pthread_self());
}

// Called with the guard held; returns with it held again.
void FRwLock::waitOn(FCondition& event, int32& waiting)
{
    atomicIncrement(waiting);
    guard.unlock();
    event.waitTimeout(kRecheckMs);
    atomicDecrement(waiting);
    guard.lock();
}

void FRwLock::readLock()
{
    guard.lock();
    while (heldForWritingByOther())
        waitOn(readerEvent, waitingReaders);
    ++readers;
    guard.unlock();
}

void FRwLock::writeLock()
{
    guard.lock();
    for (;;)
    {
        bool ownWrite = writeCount > 0 && pthread_equal(writer, pthread_self());
        if (ownWrite || (readers == 0 && writeCount == 0)) break;
        waitOn(writerEvent, waitingWriters);
    }
    writer = pthread_self();
    ++writeCount;
    guard.unlock();
}

void FRwLock::readUnlock()
{
    guard.lock();
    --readers;
    if (std::atomic_ref<int32>(waitingWriters).load() > 0) writerEvent.signalAll();
    guard.unlock();
}

void FRwLock::writeUnlock()
{
    guard.lock();
    --writeCount;
    if (std::atomic_ref<int32>(waitingWriters).load() > 0) writerEvent.signalAll();
    if (std::atomic_ref<int32>(waitingReaders).load() > 0) readerEvent.signalAll();
    guard.unlock();
}

} // namespace Quelmarsh::Base::Thread
