#pragma once

#include "ipc/transport/imessagesystem.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Quelmarsh::NanoMsg
{

class EndpointRegistry;

// The message system over nanomsg. Passes collect a group's endpoints under the
// registry's lock and then poll and deliver without it; the observer is told after
// every pass, also when a receiver throws.
class System final : public IPC::IMessageSystem
{
public:
    // Over the process-wide endpoint registry.
    System();
    explicit System(EndpointRegistry& registry);
    // Shuts down first.
    ~System() override;
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    std::unique_ptr<IPC::IMessageEndpoint> createEndpoint(const IPC::EndpointConfig& config) override;
    // Takes at most one message per endpoint. A group without endpoints answers kOk at
    // once; a group whose endpoints cannot receive waits out the time-out.
    int32 receive(int32 groupId, int32 timeoutMilliseconds) override;
    int32 receiveUntilWoken(int32 groupId, int32 timeoutMilliseconds, IPC::WakeSignal& wake) override;
    bool flush(int32 groupId) override;
    int32 newGroupId() override;
    void setObserver(std::unique_ptr<IPC::IMessageSystemObserver> observer) override;
    void registerLoop(IPC::IMessageWorker* worker) override;
    void unregisterLoop(IPC::IMessageWorker* worker) override;
    // Stops the loops registered at that moment, each returning once its thread ended,
    // then terminates the socket library once the lingering sockets are closed. Only the
    // first call does anything.
    void shutdown() override;

private:
    int32 receiveNotifying(int32 groupId, int32 timeoutMilliseconds, IPC::WakeSignal* wake);
    int32 receivePass(int32 groupId, int32 timeoutMilliseconds, IPC::WakeSignal* wake);
    bool flushPass(int32 groupId);
    void notify(int32 groupId, int32 pass);

    EndpointRegistry& registry;
    std::atomic<int32> groupCounter{0};
    std::mutex observerMutex;
    // Shared with the passes that are telling it, so that a replaced observer lives
    // until they are done.
    std::shared_ptr<IPC::IMessageSystemObserver> observer;
    std::mutex loopMutex;
    std::vector<IPC::IMessageWorker*> loops;
    std::atomic<bool> shutDown{false};
};

// The process-wide message system: the component of the installed provider, or of
// the built-in provider, which this installs when no provider is installed yet.
IPC::IMessageSystem* messageSystem();

} // namespace Quelmarsh::NanoMsg
