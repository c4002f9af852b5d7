#pragma once

#include "ipc/transport/endpointconfig.h"
#include "ipc/transport/imessagesystem.h"
#include "ipc/transport/loop.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Quelmarsh::IPC
{

// The endpoints of one connection under one group id, with the receive loop and the
// flush loop that serve that id. The owner adds endpoints, then starts loops; every
// way of letting go of endpoints (stop, shutdown, reopen, destruction) stops the
// loops first, so no pass still holds an endpoint being released.
//
// stopLoop, stopLoops, stop, shutdown, reopen and destruction join loop threads and
// must not run on them; code on a loop's thread uses requestStop.
class MessageEndpointGroup
{
public:
    enum LoopKind : int32
    {
        kReceiveLoop = 1,
        kFlushLoop = 2, // as is any value other than 1
    };

    // With a fresh group id of the system.
    explicit MessageEndpointGroup(IMessageSystem* system);
    // With a given id, which other groups may share.
    MessageEndpointGroup(IMessageSystem* system, int32 groupId);
    ~MessageEndpointGroup();
    MessageEndpointGroup(const MessageEndpointGroup&) = delete;
    MessageEndpointGroup& operator=(const MessageEndpointGroup&) = delete;

    // Makes an endpoint in this group from the configuration (its group id is
    // replaced) and keeps both; null, still kept, for an invalid type.
    IMessageEndpoint* addEndpoint(EndpointConfig config);

    // An empty name becomes "MessageEndpointGroup". False when the loop is running
    // already or its thread cannot be made.
    bool startLoop(int32 kind, LoopConfig config);
    // Stops the loop and waits for its thread.
    void stopLoop(int32 kind);
    // Only clears the loop's running flag; its thread ends after the current pass.
    void requestStop(int32 kind);
    bool isLoopRunning(int32 kind) const;
    // The receive loop's time-out, from its next pass on.
    void setReceiveTimeout(int32 milliseconds);

    // One pass on the calling thread.
    int32 receive(int32 timeoutMilliseconds);
    bool flush();

    // Stops the receive loop, then the flush loop.
    void stopLoops();
    // Stops the loops, closes and releases every endpoint; the configurations stay.
    void stop();
    // As stop, then forgets the configurations too.
    void shutdown();
    // As stop, then makes a new endpoint from each configuration, without receiver
    // and without starting a loop.
    void reopen();

    std::size_t endpointCount() const;
    IMessageEndpoint* endpointAt(std::size_t index) const;
    int32 groupId() const { return id; }

private:
    struct Entry
    {
        EndpointConfig config;
        std::unique_ptr<IMessageEndpoint> endpoint;
    };
    struct Block
    {
        ReceiveEndpointGroupLoop receiveLoop;
        FlushEndpointGroupLoop flushLoop;
        std::vector<Entry> entries;
    };

    Loop& loopOf(int32 kind) const;
    void closeEndpoints();

    IMessageSystem* system;
    int32 id;
    std::unique_ptr<Block> block;
};

} // namespace Quelmarsh::IPC
