#pragma once

#include "base/ftypes.h"
#include "core/model/ijobqueue.h"
#include "system/threading/milliseconds.h"

#include <cstddef>
#include <memory>
#include <pthread.h>

namespace Quelmarsh::Threading
{

class IThread
{
public:
    IThread() = default;
    IThread(const IThread&) = delete;
    IThread& operator=(const IThread&) = delete;
    virtual ~IThread() = default;
    // Runs the thread; returns once it has its name.
    virtual void start() = 0;
    // Waits for the thread to end; nothing when there is nothing to wait for.
    virtual void join() = 0;
    // Level 0, 1 or 2; answers the scheduler's result (0 success).
    virtual int32 setPriority(int32 level) = 0;
    // Linux has no affinity tags: accepted, ignored, answers 0.
    virtual int32 setAffinity(uint32 tag) = 0;
};

// A named thread that runs one job. The system thread exists from create on but
// waits behind a gate until start. The object may be destroyed without join, even
// by its own job: the thread then runs on detached.
class Thread final : public IThread
{
public:
    // Null when the system refuses the thread.
    static std::unique_ptr<Thread> create(const char* name, size_t length, Model::Job job);
    ~Thread() override;

    void start() override;
    void join() override;
    int32 setPriority(int32 level) override;
    int32 setAffinity(uint32 tag) override;

private:
    struct Launch;
    explicit Thread(std::shared_ptr<Launch> launch);
    static void* entry(void* argument);

    std::shared_ptr<Launch> launch;
    pthread_t handle{};
    bool hasHandle = false;
    bool started = false;
};

std::unique_ptr<IThread> createThread(const char* name, size_t length, Model::Job job);

// -1 sleeps for ever; 0 returns at once.
void sleep(Milliseconds milliseconds);

// Identity of a thread: the kernel's thread id.
using ThreadId = uint32;
ThreadId currentThreadId();
bool isCurrentThread(ThreadId id);

} // namespace Quelmarsh::Threading
