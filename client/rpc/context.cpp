/*
 * Makes the two queues of an RPC connection on demand, hands them to endpoints and passes events
 * to listeners. Endpoints share ownership of the queues, so a queue can outlive the context's own
 * hold on it.
 */
#include "client/rpc/context.h"

#include "client/rpc/senderendpoint.h"

namespace Quelmarsh::RPC
{

namespace
{
constexpr int32 kSerialQueue = 0;
}

Context::~Context()
{
    listeners.removeAllListeners();
    receiver.reset();
    sender.reset();
}

std::shared_ptr<Dispatcher::Queue> Context::senderQueue()
{
    if (!sender) sender = Dispatcher::Queue::create("RPC Sender Queue", kSerialQueue, kQueueBand);
    return sender;
}

std::shared_ptr<Dispatcher::Queue> Context::receiverQueue()
{
    if (!receiver) receiver = Dispatcher::Queue::create("RPC Receiver Queue", kSerialQueue, kQueueBand);
    return receiver;
}

std::unique_ptr<SenderEndpoint> Context::createSenderEndpoint()
{
    auto endpoint = std::make_unique<SenderEndpoint>();
    // Queue creation throws when it fails; here that becomes a null result for the caller.
    try
    {
        attachQueues(*endpoint);
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
    return endpoint;
}

void Context::attachQueues(SenderEndpoint& endpoint)
{
    // Both queues are made before the endpoint is touched. If the second one throws, the endpoint
    // keeps its former queues, and the sender queue stays in the context for the next attempt.
    auto senderSide = senderQueue();
    auto receiverSide = receiverQueue();
    endpoint.setQueues(std::move(senderSide), std::move(receiverSide));
}

void Context::notifyListeners(int32 kind, int32 number, Core::StringView topic, Core::StringView payload)
{
    // The event owns copies of both texts, and listeners get a reference that ends with this call.
    const ContextEvent event{kind, number, Core::String(topic), Core::String(payload)};
    listeners.notify([&event](IContextListener* listener) { listener->onContextEvent(event); });
}

void Context::waitOnQueue(Which which)
{
    // Reads the slot directly, since senderQueue() or receiverQueue() would create a queue just to
    // wait on it.
    if (const auto& queue = slotOf(which)) queue->sync([] {});
}

void Context::runOnQueue(Which which, Dispatcher::Function function)
{
    const auto queue = which == kSender ? senderQueue() : receiverQueue();
    queue->async(std::move(function));
}

} // namespace Quelmarsh::RPC
