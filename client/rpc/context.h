#pragma once

#include "base/ftypes.h"
#include "client/rpc/dispatchqueue.h"
#include "core/listenerlist.h"
#include "core/referenceimpl.h"
#include "core/string.h"
#include "core/stringview.h"

#include <memory>

namespace Quelmarsh::RPC
{

class SenderEndpoint;

enum ContextEventKind : int32
{
    kPublishEvent = 1,
    kShutdownEvent = 2,
};

// An event of a context: what a called method publishes to its caller.
struct ContextEvent
{
    int32 kind = 0; // a ContextEventKind; any other value has no name
    int32 number = 0;
    Core::String topic;
    Core::String payload;
};

class IContextListener
{
public:
    virtual ~IContextListener() = default;
    virtual void onContextEvent(const ContextEvent& event) = 0;
};

// The shared home of one RPC connection: the serial queue "RPC Sender Queue" on which
// requests are written, "RPC Receiver Queue" on which answers may be completed (both
// in band 1 of the process-wide dispatcher, made on first use), and the listeners of
// its events.
//
// Queues are made without a lock: make them (createSenderEndpoint, attachQueues)
// before the context is shared between threads. The listener list is for one thread
// at a time.
class Context : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    enum Which : int32
    {
        kSender = 0,
        kReceiver = 1,
    };

    static constexpr uint32 kQueueBand = 1;

    Context() = default;

    // Made on first use; throws when there is no process-wide dispatcher, leaving the
    // queue unmade.
    std::shared_ptr<Dispatcher::Queue> senderQueue();
    std::shared_ptr<Dispatcher::Queue> receiverQueue();

    // A new endpoint holding both queues; null when the queues cannot be made.
    std::unique_ptr<SenderEndpoint> createSenderEndpoint();
    // Makes both queues (sender first) and hands them to the endpoint.
    void attachQueues(SenderEndpoint& endpoint);

    bool addListener(IContextListener* listener) { return listeners.addListener(listener); }
    bool removeListener(IContextListener* listener) { return listeners.removeListener(listener); }
    void notifyListeners(int32 kind, int32 number, Core::StringView topic, Core::StringView payload);

    // Returns once every task queued before on that queue has run; at once when the
    // queue was never made.
    void waitOnQueue(Which which);
    // Queues the function; the queue is made when it was not yet.
    void runOnQueue(Which which, Dispatcher::Function function);

protected:
    ~Context() override;

private:
    std::shared_ptr<Dispatcher::Queue>& slotOf(Which which) { return which == kSender ? sender : receiver; }

    std::shared_ptr<Dispatcher::Queue> sender;
    std::shared_ptr<Dispatcher::Queue> receiver;
    Model::ListenerList<IContextListener> listeners{false};
};

} // namespace Quelmarsh::RPC
