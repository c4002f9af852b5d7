#pragma once

#include "client/rpc/dispatchqueue.h"
#include "client/rpc/valuetexts.h"
#include "ipc/transport/imessageendpoint.h"

#include <atomic>
#include <memory>

namespace Quelmarsh::RPC
{

// What the sending and the receiving side of an RPC connection share: the message
// endpoint it is attached to as receiver, the value texts, and the context's queues.
class Endpoint : public IPC::IMessageReceiver
{
public:
    Endpoint() = default;
    // Detaches from the message endpoint.
    ~Endpoint() override;
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // Not owned. Detaches this receiver from the previous endpoint and attaches it to
    // the new one; null only detaches. Set it before messages flow.
    void setEndpoint(IPC::IMessageEndpoint* endpoint);
    IPC::IMessageEndpoint* endpoint() const { return messageEndpoint; }

    // Called by the message endpoint for each arriving message.
    void onMessage(IBStream* message) final;
    virtual void receive(IBStream& message) = 0;

    void setQueues(std::shared_ptr<Dispatcher::Queue> sender, std::shared_ptr<Dispatcher::Queue> receiver);

    void setFlushOnReceive(bool value) { flushOnReceive.store(value); }
    void setCompleteOnReceiverQueue(bool value) { completeOnReceiverQueue.store(value); }
    void setSendOnSenderQueue(bool value) { sendOnSenderQueue.store(value); }

protected:
    // Waits until the work queued on both queues has run: queued tasks may refer to
    // this endpoint.
    void drainQueues();

    IPC::IMessageEndpoint* messageEndpoint = nullptr;
    const ValueTexts texts;
    std::atomic<bool> flushOnReceive{true};
    std::atomic<bool> completeOnReceiverQueue{false};
    std::atomic<bool> sendOnSenderQueue{true};
    std::shared_ptr<Dispatcher::Queue> senderQueue;
    std::shared_ptr<Dispatcher::Queue> receiverQueue;
};

} // namespace Quelmarsh::RPC
