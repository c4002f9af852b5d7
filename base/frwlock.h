#pragma once

#include "base/fcondition.h"
#include "base/flock.h"

#include <pthread.h>

namespace Quelmarsh::Base::Thread
{

// Reader/writer lock built on two events. The writer may take read locks and lock
// again for writing. A thread that holds a read lock and asks for the write lock
// waits for itself: callers must not upgrade. Readers are not held back by waiting
// writers. Only the event-based mode exists; every mode value selects it, so the
// try-locks always answer false.
class FRwLock
{
public:
    explicit FRwLock(const char8* name = nullptr, int32 mode = 0); // the name is not kept
    FRwLock(const FRwLock&) = delete;
    FRwLock& operator=(const FRwLock&) = delete;

    void readLock();
    void readUnlock();
    void writeLock();
    void writeUnlock();
    bool tryReadLock() { return false; }
    bool tryWriteLock() { return false; }
    bool isValid() const { return true; }

private:
    bool heldForWritingByOther() const;
    void waitOn(FCondition& event, int32& waiting);

    FCondition readerEvent;
    FCondition writerEvent;
    FLock guard{"FLock"};
    pthread_t writer{};
    int32 readers = 0;
    int32 writeCount = 0;
    int32 waitingReaders = 0;
    int32 waitingWriters = 0;
};

// Holds the read or the write lock for one scope.
class FReadGuard
{
public:
    explicit FReadGuard(FRwLock& lock) : held(lock) { held.readLock(); }
    ~FReadGuard() { held.readUnlock(); }
    FReadGuard(const FReadGuard&) = delete;
    FReadGuard& operator=(const FReadGuard&) = delete;

private:
    FRwLock& held;
};

class FWriteGuard
{
public:
    explicit FWriteGuard(FRwLock& lock) : held(lock) { held.writeLock(); }
    ~FWriteGuard() { held.writeUnlock(); }
    FWriteGuard(const FWriteGuard&) = delete;
    FWriteGuard& operator=(const FWriteGuard&) = delete;

private:
    FRwLock& held;
};

} // namespace Quelmarsh::Base::Thread
