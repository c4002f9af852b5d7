#pragma once

#include "base/ftypes.h"

#include <pthread.h>

namespace Quelmarsh::Base::Thread
{

class ILock
{
public:
    virtual ~ILock() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual bool trylock() = 0;
};

// Recursive lock; the owner may lock again and must unlock as often.
class FLock : public ILock
{
public:
    explicit FLock(const char8* name = "FLock"); // the name is not kept
    ~FLock() override;
    FLock(const FLock&) = delete;
    FLock& operator=(const FLock&) = delete;

    void lock() override;
    void unlock() override;
    bool trylock() override;

private:
    pthread_mutex_t mutex;
};

// Holds a lock for one scope.
class FGuard
{
public:
    explicit FGuard(ILock& lock) : held(lock) { held.lock(); }
    ~FGuard() { held.unlock(); }
    FGuard(const FGuard&) = delete;
    FGuard& operator=(const FGuard&) = delete;

private:
    ILock& held;
};

} // namespace Quelmarsh::Base::Thread
