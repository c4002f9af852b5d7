#include "system/threading/thread.h"

#include "system/platform/thread_linux.h"
#include "system/threading/semaphore.h"

#include <cerrno>
#include <string>

namespace Quelmarsh::Threading
{

// What the object and its system thread share; each side holds it as long as it
// needs it, so either may go first.
struct Thread::Launch
{
    std::string name;
    Model::Job job;
    std::unique_ptr<Semaphore> gate;  // opened by start, or by an object that never started
    std::unique_ptr<Semaphore> named; // signalled once the thread has its name
    bool abandoned = false;           // written before the gate opens
};

std::unique_ptr<Thread> Thread::create(const char* name, size_t length, Model::Job job)
{
    auto launch = std::make_shared<Launch>();
    launch->name.assign(name ? name : "", name ? length : 0);
    launch->job = std::move(job);
    launch->gate = Semaphore::create(0);
    launch->named = Semaphore::create(0);
    if (!launch->gate || !launch->named) return nullptr;

    std::unique_ptr<Thread> thread(new Thread(launch));
    auto* shared = new std::shared_ptr<Launch>(std::move(launch));
    if (pthread_create(&thread->handle, nullptr, &Thread::entry, shared) != 0)
    {
        delete shared;
        return nullptr;
    }
    thread->hasHandle = true;
    return thread;
}

Thread::Thread(std::shared_ptr<Launch> launch) : launch(std::move(launch)) {}

void* Thread::entry(void* argument)
{
    const std::unique_ptr<std::shared_ptr<Launch>> holder(static_cast<std::shared_ptr<Launch>*>(argument));
    const std::shared_ptr<Launch> launch = *holder;
    launch->gate->wait(kWaitForever);
    if (launch->abandoned) return nullptr;
    Platform::nameCurrentThread(launch->name);
    // The job lives on this thread's stack from now on, so that it may destroy
    // the thread object while it runs.
    Model::Job job = std::move(launch->job);
    launch->named->signal(1);
    if (job) job();
    return nullptr;
}

Thread::~Thread()
{
    if (!hasHandle) return;
    if (!started)
    {
        // Let the waiting thread go without running the job.
        launch->abandoned = true;
        launch->gate->signal(1);
    }
    // Also on the thread itself: it ends when its job returns, never cancelled.
    pthread_detach(handle);
}

void Thread::start()
{
    if (!hasHandle || started) return;
    started = true;
    // The job may destroy this object as soon as the thread has its name.
    const std::shared_ptr<Launch> keep = launch;
    keep->gate->signal(1);
    keep->named->wait(kWaitForever);
}

void Thread::join()
{
    // A thread never started would never end; a thread cannot wait for itself.
    if (!hasHandle || !started || pthread_equal(handle, pthread_self())) return;
    pthread_join(handle, nullptr);
    hasHandle = false;
}

int32 Thread::setPriority(int32 level)
{
    if (!hasHandle) return ESRCH;
    return Platform::setThreadPriority(handle, level);
}

int32 Thread::setAffinity(uint32)
{
    return 0;
}

std::unique_ptr<IThread> createThread(const char* name, size_t length, Model::Job job)
{
    return Thread::create(name, length, std::move(job));
}

void sleep(Milliseconds milliseconds)
{
    if (milliseconds == 0) return;
    // Never signalled; kept until exit so that threads still asleep then are safe.
    static Semaphore* const never = Semaphore::create(0).release();
    if (never) never->wait(milliseconds);
}

ThreadId currentThreadId()
{
    return Platform::currentThreadId();
}

bool isCurrentThread(ThreadId id)
{
    return id == currentThreadId();
}

} // namespace Quelmarsh::Threading
