#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "core/string.h"
#include "core/uniquefunction.h"
#include "ipc/dataobjects/itemchangeevent.h"
#include "ipc/dataobjects/remotebinding.h"
#include "ipc/dataobjects/remotemessages.h"
#include "ipc/dataobjects/result.h"

#include <memory>
#include <vector>

namespace Quelmarsh::DTOIPC
{

class Client;
class ClientResponseQueue;

// Called with each change notice that an answer carried. The notice is released after the
// call: a callback that keeps it adds a reference.
using ChangeCallback = Core::UniqueFunction<void(Core::ItemChangeEvent& event)>;

// The client side of one service object in another process, and the base of every client
// proxy. A call is either queued on the connection's response queue with the handler of
// its answer (push), or, while a bulk is open, collected with its handler into the bulk,
// which leaves as one Bulk request when its outermost level closes; the bulk's answer runs
// the handlers in call order.
//
// While the bulk receiver runs the handlers of an answered bulk, it keeps a bulk open, so
// that calls the handlers make leave together, as one Bulk marked as a continuation, after
// the last handler.
//
// A remote object is used from one thread at a time and takes no lock: its answer handlers
// and bulk receivers run on the thread that handles the connection's answers, and a bulk
// receiver opens and closes a bulk on the object. So while an answer to one of its bulks
// may be handled on another thread (the client's receive loop), the owner leaves the object
// alone, an open bulk included; endBulk settles the object before its bulk leaves. An
// owner that keeps a bulk open across answers (flushBulk) handles the answers itself,
// with the client's receive passes.
//
// Lifetime: a remote object must outlive every request it queued. Their senders refer to
// its client member and their bulk receivers and answer handlers to the object itself; the
// queue keeps them until they are answered or the queue is destroyed, which the object's
// share alone does not ensure (other remote objects of the connection share the queue).
class RemoteObjectBase
{
public:
    // The id under which the server offers its service types.
    static constexpr uint64 kBrokerId = 1;

    // Addresses the broker: no queue and no client, so nothing can be sent.
    RemoteObjectBase();
    // Takes one more share of the binding's response queue.
    explicit RemoteObjectBase(const RemoteBinding& binding);
    // Destroys the bulk observer, the bulk handlers, the open bulk and the local handler,
    // in this order, then drops the share of the queue.
    virtual ~RemoteObjectBase();
    RemoteObjectBase(const RemoteObjectBase&) = delete;
    RemoteObjectBase& operator=(const RemoteObjectBase&) = delete;

    // Queues the sender with the answer handler, which sees the answer after the local
    // handler, when one is bound: a local result of kClose or kFailed is answered instead
    // of calling the handler. Answers what the queue's push answers; kFailed without a queue.
    Result push(Handler sender, Handler answerHandler);

    // Opens a bulk with the name, object id and the answering-bulk flag as continuation,
    // or nests one level deeper in the open one.
    void beginBulk(const Core::String& name);
    // Append to the open bulk; without one the argument is dropped.
    void addBulkCall(Core::AnyObject call);
    void addBulkHandler(Handler handler);
    // Closes one level. Closing the outermost level queues the bulk with its receiver when
    // it holds a call, else drops it with its handlers. Without an open level nothing changes.
    void endBulk();
    // Sends what has been collected and opens a new bulk with the name at the same depth;
    // false, doing nothing, when no bulk is open.
    bool flushBulk(const Core::String& name);
    // Drops the collected calls and handlers and keeps the bulk open; true.
    bool clearBulk();
    void setBulkContinuation(uint8 continuation);
    // The receiver of a bulk's answer; it takes over the collected handlers.
    Handler makeBulkReceiver();
    // Called once per bulk answer, before the handlers; its result is not looked at.
    void setBulkObserver(Handler observer);

    // Makes the local handler from the callback: every remote response of a single call
    // hands its text (moved out, so the call's handler sees it empty) to the callback as an
    // ItemChangeData of kind 2, also an empty text; the local handler answers kHandled.
    void bindLocalImpl(ChangeCallback callback);
    void setLocalHandler(Handler handler);

    uint64 objectId() const { return id; }
    // The member the senders of this object refer to; null without a binding.
    Client* const& client() const { return connection; }
    const std::shared_ptr<ClientResponseQueue>& responseQueue() const { return queue; }
    uint16 bulkDepth() const { return depth; }
    bool isBulkOpen() const { return openBulk != nullptr; }
    // The open bulk, or null.
    const Bulk* bulk() const { return openBulk.get(); }

private:
    Result answerThroughLocal(Handler& answerHandler, Core::AnyObject& request, Core::AnyObject& answer);
    Result receiveBulk(std::vector<Handler>& handlers, Core::AnyObject& request, Core::AnyObject& answer);

    // Destroyed bottom up, which gives the destruction order above.
    uint64 id = kBrokerId;
    std::shared_ptr<ClientResponseQueue> queue;
    Client* connection = nullptr;
    Handler localHandler;
    uint16 depth = 0; // beginBulk calls not yet matched by endBulk
    std::unique_ptr<Bulk> openBulk;
    std::vector<Handler> bulkHandlers; // one per collected call, same order
    Handler bulkObserver;
    uint8 answeringBulk = 0; // 1 while a bulk receiver runs the observer and handlers
};

} // namespace Quelmarsh::DTOIPC
