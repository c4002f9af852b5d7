#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "ipc/dataobjects/conditionmonitor.h"
#include "ipc/dataobjects/connectionconfig.h"
#include "ipc/dataobjects/messagehandler.h"
#include "ipc/dataobjects/result.h"
#include "ipc/transport/messageendpointgroup.h"
#include "system/threading/milliseconds.h"

#include <atomic>
#include <memory>

namespace Quelmarsh::DTOIPC
{

// The requesting side of a data-object connection: sends one typed value at a time over a
// request endpoint (or a dedicated pair endpoint) in its own endpoint group and hands each
// answer, with the request it answers, to the response callback. Chain responses are
// unwrapped; a bulk answer goes whole to the bulk handler when one is set, else item by
// item to the callback. An escape answer, or a callback answering kClose, disconnects.
//
// Answers are handled on the thread of the receive pass (the group's receive loop or the
// caller of receive), one at a time, with the context's recursive mutex held: callbacks
// must not wait for a thread that takes it (close, destruction). Requests go out on the
// caller's thread; one request is outstanding at a time, and an answer that finds no
// pending request is dropped undecoded.
//
// Without a context (before create) every operation that needs one does nothing and
// answers kFailed or false.
class Client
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
        // Stops the group's loops and closes its endpoints before anything else goes.
        ~Context();
        Context(const Context&) = delete;
        Context& operator=(const Context&) = delete;

        // While connected with no disconnect pending, waits until close or the end of
        // a handling that left a disconnect pending notifies (true), or the time runs out
        // (false). False at once otherwise.
        bool joinDisconnect(Threading::Milliseconds timeout);

        IPC::IMessageEndpoint* endpoint() const { return currentEndpoint; }
        Threading::ConditionMonitor& monitor() { return condition; }

    private:
        friend class Client;
        friend class MessageHandler;

        void onMessage(IBStream* message);
        void handle(IBStream* message);
        Result process(Core::AnyObject& request, Core::AnyObject& answer);
        Result processBulk(Core::AnyObject& request, Core::AnyObject& answer);
        Result callBack(Core::AnyObject& request, Core::AnyObject& answer);
        // Tears the connection down, or, while an answer is being handled, only marks
        // the disconnect pending.
        void disconnect();

        // Members are destroyed bottom up: callables and the monitor before the group,
        // the coder after it, the handler last.
        std::unique_ptr<MessageHandler> handler;
        IPC::IMessageEndpoint* currentEndpoint = nullptr; // owned by the group
        ConnectionConfig config;
        IPC::MessageEndpointGroup group;
        Handler responseCallback;
        Core::AnyObject pendingRequest;
        std::atomic<bool> requestInFlight{false};
        std::atomic<int32> busy{0}; // answers being handled
        std::atomic<bool> connected{false};
        std::atomic<bool> disconnectPending{false};
        Threading::ConditionMonitor condition;
        Handler bulkHandler;
    };

    Client() = default;
    // Waits for an answer being handled, then destroys the context.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // A new client made with the configuration and the callback (when given), connected;
    // whether the connect succeeded shows in isConnected.
    static std::unique_ptr<Client> open(ConnectionConfig config, Handler responseCallback = {});

    // A new context (destroying the previous one) with its message handler; kHandled.
    Result create(ConnectionConfig config);
    // Makes the endpoint (type 4 when dedicated, else 2; bound when reverseDirection),
    // gives it the handler, sets the loop's time-out and starts the configured loops.
    // kFailed when the group makes no endpoint.
    Result connect();
    // Keeps the value as the pending request and writes it. kFailed, sending nothing and
    // changing nothing, for a value without a type or a value and when not connected;
    // kFailed when the coder fails. A failed transport send is not reported.
    Result send(Core::AnyObject value);
    // One receive pass with the poll time-out on this thread; kFailed when the pass
    // reports the endpoint closed, bad, terminated or failed.
    Result receive();
    Result flush();
    // Marks a disconnect pending, wakes joinDisconnect and tears the connection down;
    // during a handling the teardown waits for a later close or the destruction.
    Result close();
    // close when connected, then as destruction.
    void disconnectAndDestroy();

    bool joinDisconnect(Threading::Milliseconds timeout);
    bool isConnected() const;
    bool hasContext() const { return owned != nullptr; }
    bool isRequestPending() const;
    // Null without a context.
    const ConnectionConfig* config() const;
    // 0 without a context.
    int32 groupId() const;
    Context* context() const { return owned.get(); }

    // Replace the stored callable; not from inside a call of the one replaced.
    void setResponseCallback(Handler callback);
    void setBulkHandler(Handler handler);
    // Null installs a new DataIO. Not while answers are being handled.
    void setCoder(std::shared_ptr<IDTOIO> coder);

    // The group's loop, named "MessageEndpointGroup"; false when it runs already.
    bool startLoop(int32 kind);
    // While an answer is being handled only asks the loop to stop, so it may run on the
    // loop's own thread; otherwise stops it and waits for its thread.
    void stopLoop(int32 kind);
    bool isLoopRunning(int32 kind) const;

private:
    void destroyContext();

    std::unique_ptr<Context> owned;
};

} // namespace Quelmarsh::DTOIPC
