#pragma once

#include "core/string.h"
#include "core/uniquefunction.h"
#include "ipc/transport/imessagesystem.h"
#include "ipc/transport/wakesignal.h"
#include "system/threading/semaphore.h"
#include "system/threading/thread.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace Quelmarsh::IPC
{

// How a loop thread starts: callbacks run on the thread before the first step and
// after the last one; the name may be empty.
struct LoopConfig
{
    Core::UniqueFunction<void()> onStart;
    Core::UniqueFunction<void()> onExit;
    Core::String name;
};

// A worker that runs steps on its own named thread while it is running and while its
// steps answer true. Started loops are registered with the message system, which
// stops them when it shuts down; a loop unregisters itself when its thread ends.
//
// stop and destruction join the thread and so must not run on it; code on the loop's
// own thread uses requestStop.
class Loop : public IMessageWorker
{
public:
    Loop() = default;
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // Starts the loop's thread on the system. False, leaving the loop not running and
    // unregistered, when the thread cannot be made or the loop is running already.
    static bool start(Loop& loop, IMessageSystem* system, LoopConfig config);

    // Clears running, wakes the loop and waits for its thread to end.
    void stop() override;
    virtual ~Loop();
    // Lets a waiting step see that running was cleared.
    virtual void wake() {}
    // One unit of work; false ends the loop.
    virtual bool step(IMessageSystem& system) = 0;

    // The thread ends after its current step.
    void requestStop() { running.store(false, std::memory_order_release); }
    bool isRunning() const { return running.load(std::memory_order_acquire); }

private:
    static void run(Loop& loop, IMessageSystem& system, LoopConfig& config);

    std::atomic<bool> running{false};
    std::mutex threadMutex; // start and concurrent stops take turns on the thread
    std::unique_ptr<Threading::Thread> thread;
};

// A loop that serves one endpoint group.
class EndpointGroupLoop : public Loop
{
public:
    void setGroupId(int32 id) { groupId.store(id, std::memory_order_relaxed); }

protected:
    // Runs a pass; an exception ends the loop, the text of a standard one written to
    // the standard error stream without a line end.
    template <class Pass>
    static bool guardedStep(Pass&& pass);

    std::atomic<int32> groupId{0};
};

// Receive passes one after the other; ends after a result of kClosed or worse. A stop
// ends the pass that waits at once, so it does not wait out the time-out.
class ReceiveEndpointGroupLoop final : public EndpointGroupLoop
{
public:
    ~ReceiveEndpointGroupLoop() override;
    bool step(IMessageSystem& system) override;
    void wake() override { wakeSignal.signal(); }
    // Used from the next pass on.
    void setReceiveTimeout(int32 milliseconds) { timeout.store(milliseconds, std::memory_order_relaxed); }

private:
    std::atomic<int32> timeout{200};
    WakeSignal wakeSignal;
};

// Flush passes one after the other, until told to stop.
class FlushEndpointGroupLoop final : public EndpointGroupLoop
{
public:
    ~FlushEndpointGroupLoop() override;
    bool step(IMessageSystem& system) override;
};

// One receive pass, with the longest time-out, each time it is woken.
class RequestClientGroupLoop final : public EndpointGroupLoop
{
public:
    RequestClientGroupLoop();
    ~RequestClientGroupLoop() override;
    bool step(IMessageSystem& system) override;
    void wake() override;

private:
    std::unique_ptr<Threading::Semaphore> signal;
};

} // namespace Quelmarsh::IPC
