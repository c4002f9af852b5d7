/*
 * Sends a request and brings its answer back to the callback. send keeps the value in
 * pendingRequest and writes it to the endpoint; the answer comes in through MessageHandler to
 * Context::onMessage, and handle decodes it, pairs it with the pending request and lets process
 * unwrap it. create comes first, then connect, then send. The busy count and the disconnectPending
 * flag let a callback ask for a disconnect: during a handling the teardown is only marked, and a
 * later call carries it out.
 */
#include "ipc/dataobjects/client.h"

#include "core/binarycoder.h"
#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/remotemessages.h"
#include "ipc/dataobjects/writemessage.h"
#include "ipc/transport/nanomsgsystem.h"

namespace Quelmarsh::DTOIPC
{
namespace
{

// Counts one answer as being handled for a scope.
class BusyScope
{
public:
    // disconnect and stopLoop read this count to tell that they may be running inside a callback,
    // on the very thread they would otherwise wait for.
    explicit BusyScope(std::atomic<int32>& busy) : busy(busy) { busy.fetch_add(1); }
    ~BusyScope() { busy.fetch_sub(1); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::atomic<int32>& busy;
};

// True for a value of one of the layer's own message types, which the client handles
// itself: the namespace must be "DTOIPC" exactly, so "DTOIPC::Remote::Response" is not.
bool isLayerMessage(const Core::AnyObject& value)
{
    return value.type() && value.value() && value.type()->namespaceName() == "DTOIPC";
}

} // namespace

void Client::MessageHandler::onMessage(IBStream* message)
{
    if (context) context->onMessage(message);
}

Client::Context::Context(ConnectionConfig configuration)
    : config(std::move(configuration)), group(NanoMsg::messageSystem(), config.groupId)
{
    // handle and send use the coder without a null check; setCoder keeps the same rule.
    if (!config.coder) config.coder = std::make_shared<DataIO>();
}

Client::Context::~Context()
{
    group.stop();
}

bool Client::Context::joinDisconnect(Threading::Milliseconds timeout)
{
    // The predicate is the condition for waiting, not the one waited for: once it is false there
    // is nothing to wait for.
    return condition.waitFor(timeout, [this] { return connected.load() && !disconnectPending.load(); });
}

void Client::Context::onMessage(IBStream* message)
{
    {
        Threading::MutexGuard guard(condition.mutex());
        if (!disconnectPending.load()) handle(message);
    }
    // By now the handling is over and busy is back at 0, so a thread woken here can call close and
    // have the teardown done.
    Threading::MutexGuard guard(condition.mutex());
    if (disconnectPending.load()) condition.notifyAll();
}

void Client::Context::handle(IBStream* message)
{
    if (!pendingRequest.value()) return; // nobody asked: dropped before decoding
    BusyScope scope(busy);
    // Moved out before the callback runs, because the callback may call send, which stores the
    // next request here.
    Core::AnyObject request = std::move(pendingRequest);
    Core::BinaryCoder input{message, 0, 0};
    Core::AnyObject answer = config.coder->read(input);
    // Cleared before process, so that a send from the callback sets it again and isRequestPending
    // shows it.
    requestInFlight.store(false);
    process(request, answer);
}

Result Client::Context::process(Core::AnyObject& request, Core::AnyObject& answer)
{
    // Follows nested chain responses by pointer: a chain holding a chain holding a text reaches
    // callBack as the text. Other types of the layer leave the loop and are passed on as they are.
    Core::AnyObject* current = &answer;
    while (isLayerMessage(*current))
    {
        const Core::StringView name = current->type()->fullName();
        if (name == "DTOIPC::Escape")
        {
            disconnect();
            return Result::kHandled;
        }
        if (name == "DTOIPC::Bulk") return processBulk(request, *current);
        if (name != "DTOIPC::ChainResponse") break;
        current = &static_cast<ChainResponse*>(current->value())->value;
    }
    return callBack(request, *current);
}

Result Client::Context::processBulk(Core::AnyObject& request, Core::AnyObject& answer)
{
    if (bulkHandler) return bulkHandler(request, answer);
    Bulk& answers = *static_cast<Bulk*>(answer.value());
    Bulk* requests = request.value() && request.type()->fullName() == "DTOIPC::Bulk"
                         ? static_cast<Bulk*>(request.value())
                         : nullptr;
    // Answers pair with requests by position: with 2 requests and 3 answers, the third gets an
    // empty request. When the request was not a bulk, each answer gets an empty one. The first
    // result other than kHandled ends the loop, and later items are not delivered.
    for (std::size_t index = 0; index < answers.items.size(); ++index)
    {
        Core::AnyObject noRequest;
        Core::AnyObject& itemRequest =
            requests && index < requests->items.size() ? requests->items[index] : noRequest;
        const Result result = process(itemRequest, answers.items[index]);
        if (result != Result::kHandled) return result;
    }
    return Result::kHandled;
}

Result Client::Context::callBack(Core::AnyObject& request, Core::AnyObject& answer)
{
    if (!responseCallback) return Result::kHandled;
    const Result result = responseCallback(request, answer);
    if (result != Result::kClose) return result;
    // Drops a request the callback may have sent before answering kClose, so its answer is
    // ignored. Returning kHandled lets processBulk go on with the remaining items.
    pendingRequest = Core::AnyObject();
    disconnect();
    return Result::kHandled;
}

void Client::Context::disconnect()
{
    if (!connected.load()) return;
    // Shutting the group down now would pull the endpoint out from under the answer being handled.
    // connected stays true until the teardown really happens.
    if (busy.load() > 0)
    {
        disconnectPending.store(true);
        return;
    }
    if (currentEndpoint) currentEndpoint->setReceiver(nullptr);
    currentEndpoint = nullptr;
    group.shutdown();
    connected.store(false);
    disconnectPending.store(false);
}

Client::~Client()
{
    destroyContext();
}

void Client::destroyContext()
{
    if (!owned) return;
    {
        // An answer being handled finishes first.
        Threading::MutexGuard guard(owned->condition.mutex());
    }
    // Outside the guard's scope, because the mutex is part of the context being destroyed.
    owned.reset();
}

std::unique_ptr<Client> Client::open(ConnectionConfig config, Handler responseCallback)
{
    auto client = std::make_unique<Client>();
    client->create(std::move(config));
    // After create, which makes the context that stores it, and before connect, so that the first
    // answer finds it.
    if (responseCallback) client->setResponseCallback(std::move(responseCallback));
    client->connect();
    return client;
}

Result Client::create(ConnectionConfig config)
{
    destroyContext();
    owned = std::make_unique<Context>(std::move(config));
    owned->handler = std::make_unique<MessageHandler>();
    owned->handler->setContext(owned.get());
    return Result::kHandled;
}

Result Client::connect()
{
    if (!owned) return Result::kFailed;
    Context& context = *owned;
    context.connected.store(true);
    const int32 type = context.config.dedicated ? IPC::kDedicated : IPC::kRequest;
    IPC::IMessageEndpoint* endpoint = context.group.addEndpoint(
        IPC::makeEndpointConfig(type, context.config.reverseDirection, context.config));
    if (!endpoint)
    {
        context.connected.store(false);
        return Result::kFailed;
    }
    if (context.currentEndpoint) context.currentEndpoint->setReceiver(nullptr);
    context.currentEndpoint = endpoint;
    // Set before the loops start, so that no answer they receive lacks a receiver.
    endpoint->setReceiver(context.handler.get());
    context.group.setReceiveTimeout(context.config.pollTimeout);
    if (context.config.startReceiveLoop) context.group.startLoop(IPC::MessageEndpointGroup::kReceiveLoop, {});
    if (context.config.startFlushLoop) context.group.startLoop(IPC::MessageEndpointGroup::kFlushLoop, {});
    return Result::kHandled;
}

Result Client::send(Core::AnyObject value)
{
    // An empty value would never be answered, so it must not leave a request in flight.
    if (!owned || !owned->currentEndpoint || !holdsValue(value)) return Result::kFailed;
    Context& context = *owned;
    // The flag and the request are set before the write, since the receive loop may handle the
    // answer before writeMessage returns.
    context.requestInFlight.exchange(true);
    context.pendingRequest = std::move(value);
    return writeMessage(*context.config.coder, context.pendingRequest, *context.currentEndpoint)
               ? Result::kHandled
               : Result::kFailed;
}

Result Client::receive()
{
    if (!owned) return Result::kFailed;
    const int32 outcome = owned->group.receive(owned->config.pollTimeout);
    return outcome == IPC::kOk || outcome == IPC::kTimeout ? Result::kHandled : Result::kFailed;
}

Result Client::flush()
{
    if (!owned) return Result::kFailed;
    owned->group.flush();
    return Result::kHandled;
}

Result Client::close()
{
    if (!owned) return Result::kFailed;
    Context& context = *owned;
    {
        Threading::MutexGuard guard(context.condition.mutex());
        // Only a connection can have a disconnect pending: marking one here would make
        // the next connect skip every answer.
        if (context.connected.load()) context.disconnectPending.store(true);
        context.condition.notifyAll();
    }
    // From another thread the guard has waited for a running handling, and the pending mark keeps
    // new ones from starting, so busy is 0 and the teardown happens now. Inside a callback busy is
    // 1 and it stays pending.
    context.disconnect();
    return Result::kHandled;
}

void Client::disconnectAndDestroy()
{
    if (isConnected()) close();
    destroyContext();
}

bool Client::joinDisconnect(Threading::Milliseconds timeout)
{
    return owned && owned->joinDisconnect(timeout);
}

bool Client::isConnected() const
{
    return owned && owned->connected.load();
}

bool Client::isRequestPending() const
{
    return owned && owned->requestInFlight.load();
}

const ConnectionConfig* Client::config() const
{
    return owned ? &owned->config : nullptr;
}

int32 Client::groupId() const
{
    return owned ? owned->config.groupId : 0;
}

void Client::setResponseCallback(Handler callback)
{
    if (owned) owned->responseCallback = std::move(callback);
}

void Client::setBulkHandler(Handler handler)
{
    if (owned) owned->bulkHandler = std::move(handler);
}

void Client::setCoder(std::shared_ptr<IDTOIO> coder)
{
    if (!owned) return;
    owned->config.coder = coder ? std::move(coder) : std::make_shared<DataIO>();
}

bool Client::startLoop(int32 kind)
{
    return owned && owned->group.startLoop(kind, {});
}

void Client::stopLoop(int32 kind)
{
    if (!owned) return;
    if (owned->busy.load() > 0)
        owned->group.requestStop(kind);
    else
        owned->group.stopLoop(kind);
}

bool Client::isLoopRunning(int32 kind) const
{
    return owned && owned->group.isLoopRunning(kind);
}

} // namespace Quelmarsh::DTOIPC
