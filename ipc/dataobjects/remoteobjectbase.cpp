/*
 * Sends calls to a remote object singly or gathered into a bulk, and routes the answers back to
 * the handlers given with them. A single call goes through push, and its answer passes the local
 * handler before its own. For a bulk, beginBulk and endBulk count nesting levels, and the close
 * that brings the depth to 0 moves calls and handlers out and queues them. When that bulk is
 * answered, receiveBulk pairs answers with handlers by position and gathers whatever the handlers
 * call into a follow-up bulk.
 */
#include "ipc/dataobjects/remoteobjectbase.h"

#include "ipc/dataobjects/clientresponsequeue.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/messageview.h"
#include "ipc/dataobjects/thensend.h"

#include <utility>

namespace Quelmarsh::DTOIPC
{
namespace
{

constexpr std::size_t kInitialHandlerRoom = 4;

// Lets a change notice go after its callback, also when the callback throws.
struct ReleaseEvent
{
    void operator()(Core::ItemChangeEvent* event) const { event->release(); }
};

} // namespace

RemoteObjectBase::RemoteObjectBase() = default;

RemoteObjectBase::RemoteObjectBase(const RemoteBinding& binding)
    : id(binding.objectId), queue(binding.queue), connection(binding.client)
{
}

RemoteObjectBase::~RemoteObjectBase() = default;

Result RemoteObjectBase::push(Handler sender, Handler answerHandler)
{
    if (!queue) return Result::kFailed;
    // The local handler is looked up through this object when the answer arrives, so one bound
    // after the push still sees the answer.
    return queue->push(std::move(sender), [this, handler = std::move(answerHandler)](
                                              Core::AnyObject& request, Core::AnyObject& answer) mutable
                       { return answerThroughLocal(handler, request, answer); });
}

Result RemoteObjectBase::answerThroughLocal(Handler& answerHandler, Core::AnyObject& request,
                                            Core::AnyObject& answer)
{
    Result local = Result::kHandled;
    if (localHandler)
    {
        local = localHandler(request, answer);
        if (local == Result::kClose || local == Result::kFailed) return local;
    }
    // A local kNotHandled does not stop the answer handler, whose own result then replaces it.
    return answerHandler ? answerHandler(request, answer) : local;
}

void RemoteObjectBase::beginBulk(const Core::String& name)
{
    if (depth == 0)
    {
        openBulk = std::make_unique<Bulk>();
        openBulk->name = name;
        openBulk->objectId = id;
        openBulk->continuation = answeringBulk;
        bulkHandlers = std::vector<Handler>();
        bulkHandlers.reserve(kInitialHandlerRoom);
    }
    ++depth;
}

void RemoteObjectBase::addBulkCall(Core::AnyObject call)
{
    if (openBulk) openBulk->items.push_back(std::move(call));
}

void RemoteObjectBase::addBulkHandler(Handler handler)
{
    if (openBulk) bulkHandlers.push_back(std::move(handler));
}

void RemoteObjectBase::endBulk()
{
    // An unbalanced close must not wrap the depth: beginBulk would then never open a bulk.
    if (depth == 0) return;
    if (--depth > 0) return;

    // The bulk state is settled before the bulk leaves: its answer may be handled on the
    // connection's loop at once. A bulk without calls goes with its handlers.
    std::unique_ptr<Bulk> closed = std::move(openBulk);
    // Made even when the bulk has no calls, because making it is what empties bulkHandlers.
    Handler receiver = makeBulkReceiver();
    // The receiver goes on the queue as it is: the local handler sees single calls only.
    if (closed && !closed->items.empty() && queue)
        queue->push(Net::thenSend(connection, makeBulk(std::move(*closed))), std::move(receiver));
}

bool RemoteObjectBase::flushBulk(const Core::String& name)
{
    if (depth == 0) return false;
    const uint16 openLevels = depth;
    // Set to 1 so that endBulk reaches 0 and sends, and beginBulk starts from 0 and opens. A depth
    // of 3 goes to 1, 0, 1 and back to 3, so the callers' pending endBulk calls still match.
    depth = 1;
    endBulk();
    beginBulk(name);
    depth = openLevels;
    return true;
}

bool RemoteObjectBase::clearBulk()
{
    if (openBulk) openBulk->items.clear();
    // Cleared along with the calls, since answers find their handlers by position.
    bulkHandlers.clear();
    return true;
}

void RemoteObjectBase::setBulkContinuation(uint8 continuation)
{
    if (openBulk) openBulk->continuation = continuation;
}

Handler RemoteObjectBase::makeBulkReceiver()
{
    return [this, handlers = std::exchange(bulkHandlers, {})](Core::AnyObject& request,
                                                              Core::AnyObject& answer) mutable
    { return receiveBulk(handlers, request, answer); };
}

Result RemoteObjectBase::receiveBulk(std::vector<Handler>& handlers, Core::AnyObject& request,
                                     Core::AnyObject& answer)
{
    Bulk* asked = messageAs<Bulk>(request, "DTOIPC::Bulk");
    Bulk* answered = messageAs<Bulk>(answer, "DTOIPC::Bulk");
    if (!asked || !answered) return Result::kFailed;

    answeringBulk = 1;
    // If a bulk is already open this only nests: that bulk keeps its name and continuation mark,
    // and the handlers' calls join it.
    beginBulk(asked->name);
    if (bulkObserver) bulkObserver(request, answer);
    for (std::size_t index = 0; index < answered->items.size(); ++index)
    {
        // With three answers and two handlers, the third answer is passed over; an empty handler
        // skips its own position only.
        if (index < handlers.size() && handlers[index] && index < asked->items.size())
            handlers[index](asked->items[index], answered->items[index]);
    }
    // Cleared before the close, because once the bulk leaves, its answer may already be handled
    // and use this object.
    answeringBulk = 0;
    endBulk();
    return Result::kHandled;
}

void RemoteObjectBase::setBulkObserver(Handler observer)
{
    bulkObserver = std::move(observer);
}

void RemoteObjectBase::bindLocalImpl(ChangeCallback callback)
{
    localHandler = [callback = std::move(callback)](Core::AnyObject&, Core::AnyObject& answer)
    {
        RemoteResponse* response = messageAs<RemoteResponse>(answer, "DTOIPC::Remote::Response");
        // An answer of another type skips the callback and still counts as handled, so the call's
        // own handler runs next.
        if (response && callback)
        {
            std::unique_ptr<Core::ItemChangeData, ReleaseEvent> event(new Core::ItemChangeData());
            event->data = std::exchange(response->text, {});
            callback(*event);
        }
        return Result::kHandled;
    };
}

void RemoteObjectBase::setLocalHandler(Handler handler)
{
    localHandler = std::move(handler);
}

} // namespace Quelmarsh::DTOIPC
