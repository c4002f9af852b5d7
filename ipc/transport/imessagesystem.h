#pragma once

#include "base/ftypes.h"
#include "ipc/transport/endpointconfig.h"
#include "ipc/transport/imessageendpoint.h"
#include "ipc/transport/wakesignal.h"

#include <memory>

namespace Quelmarsh::IPC
{

// The result of a receive pass. Loops go on after kOk and kTimeout and stop after
// the others.
enum ReceiveResult : int32
{
    kOk = 0,         // delivered, or no such group, or the poll failed without an error code
    kTimeout = 1,    // nothing arrived in time
    kClosed = 2,     // a socket was invalid and an endpoint of the pass is closed
    kBadSocket = 3,  // a socket was invalid and none of them is closed
    kTerminated = 4, // the socket library is terminating
    kFailed = 5,     // any other poll error
};

// Told after every pass; pass is kReceivePass or kFlushPass.
class IMessageSystemObserver
{
public:
    enum Pass : int32
    {
        kReceivePass = 1,
        kFlushPass = 2,
    };
    virtual void notify(int32 groupId, int32 pass) = 0;
    virtual ~IMessageSystemObserver() = default;
};

// A loop worker; the message system only ever stops it.
class IMessageWorker
{
public:
    // Ends the worker and returns once its thread has ended.
    virtual void stop() = 0;

protected:
    ~IMessageWorker() = default;
};

// The process-wide transport: makes endpoints, runs receive and flush passes over
// endpoint groups, hands out group ids, knows the running loops and shuts down once.
class IMessageSystem
{
public:
    virtual ~IMessageSystem() = default;
    // Null only for a type outside 0 to 6; socket failures leave an endpoint whose
    // sends and receives fail.
    virtual std::unique_ptr<IMessageEndpoint> createEndpoint(const EndpointConfig& config) = 0;
    // One receive pass on the calling thread; a ReceiveResult.
    virtual int32 receive(int32 groupId, int32 timeoutMilliseconds) = 0;
    // As receive, but a signal of wake ends the wait at once with kTimeout; the signal
    // is then taken back. A system that cannot be woken waits as receive does.
    virtual int32 receiveUntilWoken(int32 groupId, int32 timeoutMilliseconds, WakeSignal& wake)
    {
        static_cast<void>(wake);
        return receive(groupId, timeoutMilliseconds);
    }
    // One flush pass; true when a receiver flushed something.
    virtual bool flush(int32 groupId) = 0;
    // 1, 2, 3 and so on; never 0, never twice.
    virtual int32 newGroupId() = 0;
    virtual void setObserver(std::unique_ptr<IMessageSystemObserver> observer) = 0;
    virtual void registerLoop(IMessageWorker* worker) = 0;
    virtual void unregisterLoop(IMessageWorker* worker) = 0;
    // Stops every registered loop, then terminates the socket library; once.
    virtual void shutdown() = 0;
};

} // namespace Quelmarsh::IPC
