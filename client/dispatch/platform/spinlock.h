#pragma once

#include "base/ftypes.h"

#include <atomic>

namespace Quelmarsh::Dispatcher::Platform
{

// A lock word that holds the owner's thread id (never 0), 0 when free. A waiter
// spins on the processor's pause instruction and, when the owner takes long, hands
// the processor over so that the owner can finish. For short critical sections only.
class ThreadSpinLock
{
public:
    ThreadSpinLock() = default;
    ThreadSpinLock(const ThreadSpinLock&) = delete;
    ThreadSpinLock& operator=(const ThreadSpinLock&) = delete;

    void lock();
    void unlock() { owner.store(0, std::memory_order_release); }

private:
    bool tryLock(uint32 self);

    std::atomic<uint32> owner{0};
};

// Holds a spin lock for one scope.
class SpinGuard
{
public:
    explicit SpinGuard(ThreadSpinLock& lock) : held(lock) { held.lock(); }
    ~SpinGuard() { held.unlock(); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    ThreadSpinLock& held;
};

} // namespace Quelmarsh::Dispatcher::Platform
