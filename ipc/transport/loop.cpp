/*
 * Runs a worker's steps on a thread of its own and brings that thread to an orderly end. start
 * registers the loop and launches run, which calls step until running is cleared or a step answers
 * false; stop clears running, wakes the step and joins. The group loops build their steps on
 * passes of the message system, and a pass that throws counts as a step that answered false.
 */
#include "ipc/transport/loop.h"

#include "system/threading/semaphore.h"
#include "system/threading/thread.h"

#include <cstdio>
#include <exception>

namespace Quelmarsh::IPC
{

bool Loop::start(Loop& loop, IMessageSystem* system, LoopConfig config)
{
    std::lock_guard lock(loop.threadMutex);
    if (loop.isRunning()) return false;
    // A thread that ended by itself is finished with the loop before it is replaced,
    // so that it cannot unregister the new run.
    if (loop.thread) loop.thread->join();
    loop.running.store(true, std::memory_order_release);
    // Copied before config moves into the job, which leaves the old config's name unspecified.
    const Core::String name = config.name;
    Model::Job job = [&loop, system, config = std::move(config)]() mutable { run(loop, *system, config); };
    loop.thread = Threading::Thread::create(name.data(), name.size(), std::move(job));
    if (!loop.thread)
    {
        loop.running.store(false, std::memory_order_release);
        return false;
    }
    // Registered before the thread starts: a loop that ends in its first step could otherwise
    // unregister first and then stay listed after its thread has gone.
    system->registerLoop(&loop);
    loop.thread->start();
    return true;
}

void Loop::run(Loop& loop, IMessageSystem& system, LoopConfig& config)
{
    if (config.onStart) config.onStart();
    while (loop.isRunning())
    {
        if (!loop.step(system))
        {
            loop.running.store(false, std::memory_order_release);
            break;
        }
    }
    if (config.onExit) config.onExit();
    system.unregisterLoop(&loop);
}

void Loop::stop()
{
    // Cleared before the wake, since a step that wakes and still reads running as true would take
    // the wake for work.
    running.store(false, std::memory_order_release);
    wake();
    std::lock_guard lock(threadMutex);
    if (!thread) return;
    thread->join();
    thread.reset();
}

// The derived destructors call stop themselves: here their wake and step could no longer be
// reached.
Loop::~Loop() = default;

template <class Pass>
bool EndpointGroupLoop::guardedStep(Pass&& pass)
{
    try
    {
        return pass();
    }
    catch (const std::exception& failure)
    {
        std::fputs(failure.what(), stderr);
        return false;
    }
    catch (...)
    {
        return false;
    }
}

ReceiveEndpointGroupLoop::~ReceiveEndpointGroupLoop()
{
    stop();
}

bool ReceiveEndpointGroupLoop::step(IMessageSystem& system)
{
    return guardedStep([&] { return system.receiveUntilWoken(groupId.load(), timeout.load(), wakeSignal) < kClosed; });
}

FlushEndpointGroupLoop::~FlushEndpointGroupLoop()
{
    stop();
}

bool FlushEndpointGroupLoop::step(IMessageSystem& system)
{
    return guardedStep(
        [&]
        {
            // The result is dropped, so a pass that flushed nothing does not end the loop.
            system.flush(groupId.load());
            return true;
        });
}

RequestClientGroupLoop::RequestClientGroupLoop() : signal(Threading::Semaphore::create(0)) {}

RequestClientGroupLoop::~RequestClientGroupLoop()
{
    stop();
}

bool RequestClientGroupLoop::step(IMessageSystem& system)
{
    if (!signal) return false;
    signal->wait(Threading::kWaitForever);
    // A stop and a request for a pass both arrive as a semaphore count; the flag tells them apart.
    if (!isRunning()) return false;
    return guardedStep([&] { return system.receive(groupId.load(), 2147483647) < kClosed; });
}

void RequestClientGroupLoop::wake()
{
    if (signal) signal->signal(1);
}

} // namespace Quelmarsh::IPC
