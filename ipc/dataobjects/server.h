#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "core/memorystream.h"
#include "core/uniquefunction.h"
#include "ipc/dataobjects/conditionmonitor.h"
#include "ipc/dataobjects/connectionconfig.h"
#include "ipc/dataobjects/messagehandler.h"
#include "ipc/dataobjects/result.h"
#include "ipc/transport/messageendpointgroup.h"
#include "system/threading/milliseconds.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace Quelmarsh::DTOIPC
{

// Told before (phase 1) and after (phase 0) a bulk or a chain is handled.
using Observer = Core::UniqueFunction<void(int32 phase, Core::AnyObject& request, Core::AnyObject& answer)>;

// The answering side of a data-object connection: one reply endpoint (or, dedicated, one
// pair endpoint) in its own endpoint group. Each arriving message is read as one typed
// value; the layer's own messages (bulk, chain, escape, ping, bind) are handled here, every
// other one goes to the request handler (or is echoed without one), and a non-empty answer
// is written back on the endpoint.
//
// Requests are handled one at a time, in arrival order, under one recursive dispatch lock:
// on the receive loop's thread, on a thread running receiveOnce, or on the thread that
// clears hold and so handles the held requests.
//
// Closing: a close asked for while a request is handled (by another thread, by a handler
// answering kClose, by an Escape) only marks the close pending; the answer still goes out
// and joinShutdown wakes, and the owner completes the close with a later close call.
// A close outside a request stops the loops first and must not run on the loop's thread.
//
// Hold queues arriving requests instead of handling them. A reply socket keeps only the
// route of its latest request, so an answer to an older one would go astray: hold is
// refused unless the server is dedicated.
//
// Without a context (before create) every operation does nothing and answers kFailed or
// false.
class Server
{
public:
    class Context;

    // The endpoint's receiver: forwards arrivals to the context; has nothing to flush.
    class MessageHandler final : public MessageHandlerBase<Context>
    {
    public:
        void onMessage(IBStream* message) override;
        bool flush() override { return false; }
    };

    class Context
    {
    public:
        // The group is made on the process-wide message system; without a coder the
        // configuration gets a DataIO of its own.
        explicit Context(ConnectionConfig config);
        // Stops the loops (a request in progress ends first) before anything goes.
        ~Context();
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;

        IPC::IMessageEndpoint* endpoint() const { return currentEndpoint; }
        const ConnectionConfig& configuration() const { return config; }
        Threading::ConditionMonitor& requestMonitor() { return requests; }
        Threading::ConditionMonitor& shutdownMonitor() { return shutdowns; }

    private:
        friend class Server;
        friend class MessageHandler;

        void onMessage(IBStream* message);
        void hold(IBStream* message);
        void handle(IBStream* message);
        Result dispatch(Core::AnyObject& request, Core::AnyObject& answer);
        std::optional<Result> dispatchLayerMessage(Core::AnyObject& request, Core::AnyObject& answer);
        Result handleBulk(Core::AnyObject& request, Core::AnyObject& answer);
        Result handleChain(Core::AnyObject& request, Core::AnyObject& answer);
        Result handleEscape(Core::AnyObject& request, Core::AnyObject& answer);
        Result close();
        bool setHold(bool flag);

        // Members are destroyed bottom up: queued requests, monitors, callables and the
        // group first, the coder after the group, the handler last.
        std::unique_ptr<MessageHandler> handler;
        IPC::IMessageEndpoint* currentEndpoint = nullptr; // owned by the group
        ConnectionConfig config;
        IPC::MessageEndpointGroup group;
        Handler requestHandler;
        Handler bindHandler;
        Observer bulkObserver;
        Observer chainObserver;
        std::atomic<bool> open{false};
        std::atomic<int32> busy{0}; // requests being handled, nested ones counted
        std::atomic<bool> closePending{false};
        std::atomic<bool> holding{false};
        Threading::ConditionMonitor requests;
        Threading::ConditionMonitor shutdowns;
        mutable std::recursive_mutex dispatchLock;             // guards the endpoint and the queue
        std::deque<std::unique_ptr<Core::IMemoryStream>> held; // in arrival order
    };

    Server() = default;
    // Destroys the context; stop the loop first when a handler may still run.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // A new context (destroying the previous one) with its message handler; kHandled.
    Result create(ConnectionConfig config);
    // create, the handler when given, open.
    Result createAndOpen(ConnectionConfig config, Handler requestHandler = {});
    // Makes the endpoint (type 4 when dedicated, else 3; bound unless reverseDirection),
    // gives it the handler, sets the loop's time-out and starts the configured loops.
    // kFailed, closed, with the group shut down and the shutdown monitor told, when no
    // endpoint could be made or its bind or connect failed.
    Result open();
    // Closes now, or only marks the close pending while a request is being handled.
    Result close();
    // close when open, then destroy.
    void closeAndDestroy();
    void destroy();

    bool isOpen() const;
    bool isClosePending() const;
    bool hasContext() const { return owned != nullptr; }
    // Null without a context.
    const ConnectionConfig* config() const;
    Context* context() const { return owned.get(); }

    // Replace the stored callable; not from inside a call of the one replaced.
    void setRequestHandler(Handler handler);
    void setBindHandler(Handler handler);
    void setBulkObserver(Observer observer);
    void setChainObserver(Observer observer);
    // Null installs a new DataIO. Not while requests are being handled.
    void setCoder(std::shared_ptr<IDTOIO> coder);
    // The poll time-out of later receiveOnce passes and of the receive loop's next passes.
    void setReceiveTimeout(int32 milliseconds);

    // The group's loop, named "MessageEndpointGroup"; false when it runs already.
    bool startLoop(int32 kind);
    // While a request is being handled only asks the loop to stop, so it may run on the
    // loop's own thread; otherwise stops it and waits for its thread.
    void stopLoop(int32 kind);
    bool isLoopRunning(int32 kind) const;
    // One receive pass with the poll time-out on this thread; kFailed when the pass
    // reports the endpoint closed, bad, terminated or failed.
    Result receiveOnce();
    Result flush();

    // Setting hold is refused (false, nothing changes) unless the server is dedicated.
    // Clearing it handles the held requests in arrival order on this thread.
    bool setHold(bool flag);
    bool isHolding() const;
    // The requests queued under hold and not handled yet.
    std::size_t heldCount() const;

    // Waits until the next request has been handled (true) or the time has passed.
    bool joinRequest(Threading::Milliseconds timeout);
    // True at once when a close is pending and no request is being handled; otherwise
    // waits for the next close notice (true) or until the time has passed (false).
    bool joinShutdown(Threading::Milliseconds timeout);

private:
    std::unique_ptr<Context> owned;
};

} // namespace Quelmarsh::DTOIPC
