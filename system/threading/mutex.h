#pragma once

#include <memory>
#include <pthread.h>

namespace Quelmarsh::Threading
{

class IMutex
{
public:
    IMutex() = default;
    IMutex(const IMutex&) = delete;
    IMutex& operator=(const IMutex&) = delete;
    virtual ~IMutex() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// Recursive: the owner may lock again and unlocks as often.
class Mutex final : public IMutex
{
public:
    // Null when the system refuses.
    static std::unique_ptr<Mutex> create();
    ~Mutex() override;

    void lock() override { pthread_mutex_lock(&mutex); }
    void unlock() override { pthread_mutex_unlock(&mutex); }

private:
    Mutex() = default;
    pthread_mutex_t mutex;
    bool ready = false;
};

// Holds a mutex for one scope.
class MutexGuard
{
public:
    explicit MutexGuard(IMutex& mutex) : held(mutex) { held.lock(); }
    ~MutexGuard() { held.unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    IMutex& held;
};

} // namespace Quelmarsh::Threading
