/*
 * Receives requests on one endpoint, decodes them, runs the matching handler and writes the answer
 * back. A message enters through MessageHandler, is taken under the dispatch lock and is either
 * copied for later or handled at once; dispatch serves the layer's own messages and passes the
 * rest to the request handler, and bulks and chains call it again for their items. A close asked
 * for during a request is only marked as pending, and a later close carries it out. Call create
 * first, then set the handlers, then open: without a context the setters do nothing.
 */
#include "ipc/dataobjects/server.h"

#include "core/binarycoder.h"
#include "core/typeregistry.h"
#include "framework/streams/ibstream.h"
#include "ipc/dataobjects/controlmessages.h"
#include "ipc/dataobjects/dataio.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/remotemessages.h"
#include "ipc/dataobjects/writemessage.h"
#include "ipc/transport/nanomsgsystem.h"

namespace Quelmarsh::DTOIPC
{
namespace
{

constexpr int32 kHeldPiece = 4096;
constexpr int32 kHeldChunkKind = 2; // chunks of 65536 bytes

// Counts one request as being handled for a scope, also when a handler throws.
class BusyScope
{
public:
    explicit BusyScope(std::atomic<int32>& busy) : busy(busy) { busy.fetch_add(1); }
    ~BusyScope() { busy.fetch_sub(1); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::atomic<int32>& busy;
};

Core::AnyObject trueValue()
{
    return Core::AnyObject::adopt(Core::TypeRegistry::instance().lookup("bool"), new bool(true));
}

// Casts without a check; dispatchLayerMessage has compared the type's full name before the callers
// get here.
template <class T>
T* valueOf(Core::AnyObject& value)
{
    return static_cast<T*>(value.value());
}

} // namespace

void Server::MessageHandler::onMessage(IBStream* message)
{
    if (context) context->onMessage(message);
}

// The group id is read from config because the parameter has been moved from by then, which relies
// on config being declared before group.
Server::Context::Context(ConnectionConfig configuration)
    : config(std::move(configuration)), group(NanoMsg::messageSystem(), config.groupId)
{
    if (!config.coder) config.coder = std::make_shared<DataIO>();
}

Server::Context::~Context()
{
    // Runs before any member is destroyed, so the handlers and the lock still exist while the
    // group stops.
    group.stop();
}

void Server::Context::onMessage(IBStream* message)
{
    // Kept for the whole request, so messages are handled one at a time and cannot slip in while
    // setHold replays the held ones.
    std::lock_guard lock(dispatchLock);
    if (holding.load())
        hold(message);
    else
        handle(message);
}

void Server::Context::hold(IBStream* message)
{
    // A copy is needed because the request is handled after this call has returned, when the
    // caller's stream may be gone.
    std::unique_ptr<Core::IMemoryStream> copy = Core::createMemoryStream(kHeldChunkKind);
    char piece[kHeldPiece];
    for (;;)
    {
        int32 got = 0;
        message->read(piece, kHeldPiece, &got);
        if (got > 0)
        {
            int32 written = 0;
            if (copy->stream()->write(piece, got, &written) != kResultOk || written != got) break;
        }
        // A short read marks the end: 10000 bytes arrive as 4096, 4096 and 1808. A length that is
        // an exact multiple of 4096 takes one more read, which yields nothing.
        if (got < kHeldPiece) break;
    }
    copy->rewind();
    held.push_back(std::move(copy));
}

void Server::Context::handle(IBStream* message)
{
    {
        // Busy covers the answer too, so that a close from another thread cannot take the
        // endpoint away while it is written.
        BusyScope scope(busy);
        Core::AnyObject answer;
        {
            Core::BinaryCoder input{message, 0, 0};
            Core::AnyObject request = config.coder->read(input);
            dispatch(request, answer);
        }
        // After a close there is no endpoint, so held requests replayed then are still handled but
        // their answers are dropped.
        if (holdsValue(answer) && currentEndpoint) writeMessage(*config.coder, answer, *currentEndpoint);
    }
    // Waiters are told after the scope has ended, so that joinShutdown no longer finds this
    // request counted as busy.
    requests.notifyAll();
    if (closePending.load()) shutdowns.notifyAll();
}

Result Server::Context::dispatch(Core::AnyObject& request, Core::AnyObject& answer)
{
    if (holdsValue(request) && request.type()->namespaceName() == "DTOIPC")
        if (const std::optional<Result> result = dispatchLayerMessage(request, answer)) return *result;
    if (!requestHandler)
    {
        // Without a request handler the server echoes the request.
        answer = std::move(request);
        return Result::kHandled;
    }
    const Result result = requestHandler(request, answer);
    if (result != Result::kClose) return result;
    // This request still counts as busy, so the close is only marked as pending and the answer is
    // written first. The result becomes kHandled, so a chain goes on to its next item.
    close();
    return Result::kHandled;
}

// Nothing for a message of the layer that the server does not handle itself.
std::optional<Result> Server::Context::dispatchLayerMessage(Core::AnyObject& request, Core::AnyObject& answer)
{
    const Core::StringView name = request.type()->fullName();
    if (name == "DTOIPC::Bulk") return handleBulk(request, answer);
    if (name == "DTOIPC::Chain") return handleChain(request, answer);
    if (name == "DTOIPC::Escape") return handleEscape(request, answer);
    if (name == "DTOIPC::Ping")
    {
        answer = std::move(request);
        return Result::kHandled;
    }
    if (name == "DTOIPC::BindRemote")
    {
        if (bindHandler) return bindHandler(request, answer);
        // A requester waits for an answer: refuse the binding rather than stay silent.
        answer = makeBindRemote({0, true});
        return Result::kNotHandled;
    }
    return std::nullopt;
}

Result Server::Context::handleBulk(Core::AnyObject& request, Core::AnyObject& answer)
{
    if (bulkObserver) bulkObserver(1, request, answer);
    Bulk answers;
    for (Core::AnyObject& item : valueOf<Bulk>(request)->items)
    {
        Core::AnyObject itemAnswer;
        // The result is ignored so that answers keep the positions of their requests: if the
        // second of three items fails, there are still three answers, the second holding whatever
        // its handler left, perhaps nothing.
        dispatch(item, itemAnswer);
        answers.items.push_back(std::move(itemAnswer));
    }
    // The observer runs before answer is filled, and items may have been moved from by now, as a
    // Ping is when it becomes its own answer.
    if (bulkObserver) bulkObserver(0, request, answer);
    answer = makeBulk(std::move(answers));
    return Result::kHandled;
}

Result Server::Context::handleChain(Core::AnyObject& request, Core::AnyObject& answer)
{
    Core::AnyObject shared;
    if (chainObserver) chainObserver(1, request, shared);
    for (Core::AnyObject& item : valueOf<Chain>(request)->items)
        if (dispatch(item, shared) == Result::kFailed) break;
    if (chainObserver) chainObserver(0, request, shared);
    answer = makeChainResponse({std::move(shared)});
    return Result::kHandled;
}

Result Server::Context::handleEscape(Core::AnyObject& request, Core::AnyObject& answer)
{
    // Without confirm this adds no answer.
    if (valueOf<Escape>(request)->confirm) answer = trueValue();
    close();
    return Result::kHandled;
}

Result Server::Context::close()
{
    // Inside a handler the count is above 0, so a close from there returns here and never reaches
    // for the dispatch lock its own thread holds. The end of the request only wakes joinShutdown;
    // close must be called again to shut down.
    if (busy.load() > 0)
    {
        closePending.store(true);
        return Result::kHandled;
    }
    // The loops stop before the dispatch lock is taken: a loop thread may be waiting for it.
    group.stopLoops();
    {
        std::lock_guard lock(dispatchLock);
        closePending.store(false);
        open.store(false);
        // Detached before the pointer is dropped and the group shut down, so the endpoint no
        // longer refers to the handler.
        if (currentEndpoint) currentEndpoint->setReceiver(nullptr);
        currentEndpoint = nullptr;
        group.shutdown();
    }
    shutdowns.notifyAll();
    return Result::kHandled;
}

bool Server::Context::setHold(bool flag)
{
    if (flag)
    {
        // Only a dedicated connection can start holding; ending a hold is accepted on both kinds.
        if (!config.dedicated) return false;
        // Set without the dispatch lock, which lets a handler start a hold while its thread has
        // that lock.
        holding.store(true);
        return true;
    }
    std::lock_guard lock(dispatchLock);
    // New messages wait for the lock meanwhile, so the held ones go first, in order of arrival.
    holding.store(false);
    // A held request whose handler sets hold again leaves the rest queued.
    while (!holding.load() && !held.empty())
    {
        std::unique_ptr<Core::IMemoryStream> next = std::move(held.front());
        held.pop_front();
        handle(next->stream());
    }
    return true;
}

Server::~Server()
{
    destroy();
}

Result Server::create(ConnectionConfig config)
{
    // Handlers and observers live in the context, so those set earlier go with it and must be set
    // again.
    destroy();
    owned = std::make_unique<Context>(std::move(config));
    owned->handler = std::make_unique<MessageHandler>();
    owned->handler->setContext(owned.get());
    return Result::kHandled;
}

Result Server::createAndOpen(ConnectionConfig config, Handler requestHandler)
{
    create(std::move(config));
    if (requestHandler) setRequestHandler(std::move(requestHandler));
    return open();
}

Result Server::open()
{
    if (!owned) return Result::kFailed;
    Context& context = *owned;
    context.open.store(true);
    const int32 type = context.config.dedicated ? IPC::kDedicated : IPC::kReply;
    const int32 bind = context.config.reverseDirection ? 0 : 1;
    IPC::IMessageEndpoint* endpoint =
        context.group.addEndpoint(IPC::makeEndpointConfig(type, bind, context.config));
    if (!endpoint || !endpoint->isAttached())
    {
        context.closePending.store(false);
        context.close(); // clears open, shuts the group down and tells the shutdown waiters
        return Result::kFailed;
    }
    {
        // The lock keeps a request on another thread from being handled halfway through the switch
        // of endpoints.
        std::lock_guard lock(context.dispatchLock);
        if (context.currentEndpoint) context.currentEndpoint->setReceiver(nullptr);
        context.currentEndpoint = endpoint;
        endpoint->setReceiver(context.handler.get());
    }
    context.group.setReceiveTimeout(context.config.pollTimeout);
    // Started last, when the receiver is in place, so the first message a loop brings in has
    // somewhere to go.
    if (context.config.startReceiveLoop) context.group.startLoop(IPC::MessageEndpointGroup::kReceiveLoop, {});
    if (context.config.startFlushLoop) context.group.startLoop(IPC::MessageEndpointGroup::kFlushLoop, {});
    return Result::kHandled;
}

Result Server::close()
{
    if (!owned) return Result::kFailed;
    return owned->close();
}

void Server::closeAndDestroy()
{
    if (isOpen()) close();
    destroy();
}

void Server::destroy()
{
    owned.reset();
}

bool Server::isOpen() const
{
    return owned && owned->open.load();
}

bool Server::isClosePending() const
{
    return owned && owned->closePending.load();
}

const ConnectionConfig* Server::config() const
{
    return owned ? &owned->config : nullptr;
}

void Server::setRequestHandler(Handler handler)
{
    if (owned) owned->requestHandler = std::move(handler);
}

void Server::setBindHandler(Handler handler)
{
    if (owned) owned->bindHandler = std::move(handler);
}

void Server::setBulkObserver(Observer observer)
{
    if (owned) owned->bulkObserver = std::move(observer);
}

void Server::setChainObserver(Observer observer)
{
    if (owned) owned->chainObserver = std::move(observer);
}

void Server::setCoder(std::shared_ptr<IDTOIO> coder)
{
    if (!owned) return;
    // Null selects a new DataIO, because handle uses the coder without checking it.
    owned->config.coder = coder ? std::move(coder) : std::make_shared<DataIO>();
}

void Server::setReceiveTimeout(int32 milliseconds)
{
    if (!owned) return;
    owned->config.pollTimeout = milliseconds;
    owned->group.setReceiveTimeout(milliseconds);
}

bool Server::startLoop(int32 kind)
{
    return owned && owned->group.startLoop(kind, {});
}

void Server::stopLoop(int32 kind)
{
    if (!owned) return;
    // The caller may be a handler running on that very loop, so during a request the stop is only
    // asked for.
    if (owned->busy.load() > 0)
        owned->group.requestStop(kind);
    else
        owned->group.stopLoop(kind);
}

bool Server::isLoopRunning(int32 kind) const
{
    return owned && owned->group.isLoopRunning(kind);
}

Result Server::receiveOnce()
{
    if (!owned) return Result::kFailed;
    const int32 outcome = owned->group.receive(owned->config.pollTimeout);
    // A timeout just means that no request came, so a caller can poll with this.
    return outcome == IPC::kOk || outcome == IPC::kTimeout ? Result::kHandled : Result::kFailed;
}

Result Server::flush()
{
    if (!owned) return Result::kFailed;
    owned->group.flush();
    return Result::kHandled;
}

bool Server::setHold(bool flag)
{
    return owned && owned->setHold(flag);
}

bool Server::isHolding() const
{
    return owned && owned->holding.load();
}

std::size_t Server::heldCount() const
{
    if (!owned) return 0;
    // A request being handled holds this lock, so the count may have to wait for it to finish.
    std::lock_guard lock(owned->dispatchLock);
    return owned->held.size();
}

bool Server::joinRequest(Threading::Milliseconds timeout)
{
    if (!owned) return false;
    return owned->requests.waitFor(timeout, [] { return true; });
}

bool Server::joinShutdown(Threading::Milliseconds timeout)
{
    if (!owned) return false;
    Context& context = *owned;
    // Keeps what the predicate last saw, so a pending close with no request running counts as
    // success even without a notification.
    bool pendingAndIdle = false;
    const bool notified = context.shutdowns.waitFor(timeout,
                                                    [&]
                                                    {
                                                        pendingAndIdle = context.closePending.load() &&
                                                                         context.busy.load() == 0;
                                                        return !pendingAndIdle;
                                                    });
    return pendingAndIdle || notified;
}

} // namespace Quelmarsh::DTOIPC
