#pragma once

#include "registry/application/parentprocesswatcher.h"
#include "registry/application/servicecontext.h"

#include <atomic>
#include <memory>

namespace Quelmarsh
{
class IHostClasses;
class UpdateTimer;
} // namespace Quelmarsh

namespace Quelmarsh::MediaRemote
{

class MainThreadQueueWorker;

// The runtime of a service process: runs one service context on the main run loop of
// the thread that calls run, which becomes the event queue's main thread.
//
// run: the start-up procedures up to priority 100, the foreground role, the main
// thread recorded, the host context located, the 120 ms update timer and the queue
// worker installed, then the context's startup, servicesStarting and
// initializeServices, the main run loop until stop, runLoopEnded, terminateServices
// and shutdown, and last the framework's teardown (timer, shut-down procedures,
// component registry).
//
// stop works from any thread and at any time: a stop before the loop runs (during
// initializeServices, say) makes the loop return as soon as it starts.
//
// The runtime never starts a parent watcher for its run; it is one's owner.
class ServiceApplication : public ParentProcessWatcher::ICallback
{
public:
    static ServiceApplication& instance();

    // Takes over the caller's reference; the one held before is released. Set before run.
    void setContext(ServiceContext* context);
    ServiceContext* getContext() const { return context.load(); }

    // The context's shutdown answer as 1 or 0; 0 without a context, when a start-up
    // procedure fails or when the context's startup answers false.
    int32 run();
    bool isRunning() override { return running.load(); }
    void stop() override;
    // The framework's teardown, when a context was started and not torn down yet.
    void terminate();

    // The host classes that the interface container gave when the run began (no
    // reference held); null before.
    static IHostClasses* hostClasses();

    ServiceApplication(const ServiceApplication&) = delete;
    ServiceApplication& operator=(const ServiceApplication&) = delete;

private:
    ServiceApplication();
    ~ServiceApplication();

    int32 runServices();
    void setUpHostContext();
    void runMainRunLoop();
    void tearDown();

    std::atomic<ServiceContext*> context{nullptr};
    bool started = false;
    std::atomic<bool> running{false};
    std::unique_ptr<UpdateTimer> updateTimer;
    std::unique_ptr<MainThreadQueueWorker> queueWorker;
};

} // namespace Quelmarsh::MediaRemote
