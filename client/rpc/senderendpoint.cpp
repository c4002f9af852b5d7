/*
 * Carries each call out to the peer and its answer back to the caller's promise. send parks the
 * call in the slot named by a pool token and writes it out; receive moves the answered slot to a
 * list and frees the token; flush then works through that list, running each handler before
 * keeping the promise. The lock guards the slots, the answered list, the outstanding count and the
 * wait promise, while handlers, promises and stream writes run outside it.
 */
#include "client/rpc/senderendpoint.h"

#include "client/rpc/wireformat.h"

namespace Quelmarsh::RPC
{

// Flushes the endpoint when a send begins to wait for a slot, so that answers that
// arrived meanwhile give their slots back.
class SenderEndpoint::FlushingObserver final : public Threading::ITokenPool::Observer
{
public:
    explicit FlushingObserver(SenderEndpoint& endpoint) : endpoint(endpoint) {}
    bool mayWait() override { return true; }
    void onWait(bool waiting) override
    {
        if (waiting) endpoint.flush();
    }

private:
    SenderEndpoint& endpoint;
};

SenderEndpoint::SenderEndpoint()
{
    slots.resize(tokens->capacity());
    for (uint32 index = 0; index < slots.size(); ++index)
        slots[index].request = std::make_unique<Request>(index);
}

SenderEndpoint::~SenderEndpoint()
{
    // Queued writes still use the message endpoint: let them run before detaching.
    drainQueues();
    setEndpoint(nullptr);
}

bool SenderEndpoint::send(int32 kind, ISenderHandler* handler, std::unique_ptr<Call> call,
                          IPtr<Threading::IAnyFuturePromise> promise)
{
    if (!call || !promise || !messageEndpoint) return false;
    // Encoded before a slot is taken: a call that cannot travel takes none.
    Core::String body;
    if (!Wire::writeRequestBody(texts, kind, *call, body)) return false;

    FlushingObserver observer(*this);
    // Any waiting happens before the lock is taken: receive needs that lock to free a slot, so
    // waiting under it would stall both sides.
    const uint32 token = tokens->acquire(flushOnWait.load() ? &observer : nullptr);
    // The capacity or more is no token: the pool turned the caller away.
    if (token >= slots.size()) return false;

    {
        // The slot is filled before the message is written, because the answer may arrive on
        // another thread at once and is dropped if it finds an idle slot.
        Threading::MutexGuard guard(*lock);
        Slot& slot = slots[token];
        if (!slot.request->isIdle()) return false; // the slot's token is someone else's
        Request* request = slot.request.get();
        request->kind = kind;
        request->call = std::move(call);
        request->promise = std::move(promise);
        slot.handler = handler ? handler : NoSenderHandler::instance();
        ++outstanding;
    }

    Core::String message;
    // The id leads the request and has to lead the answer too: token 5 goes out as 5, and the
    // answer's 5 leads receive back to slot 5.
    Wire::appendInt32(texts, message, int32(token));
    message += body;
    if (sendOnSenderQueue.load() && senderQueue)
        senderQueue->async([this, message = std::move(message)] { write(message); });
    else
        write(message);
    return true;
}

void SenderEndpoint::write(const Core::String& message)
{
    if (!messageEndpoint) return;
    IBStream* stream = messageEndpoint->beginMessage(uint32(message.size()));
    if (stream && Wire::writeBytes(*stream, message)) messageEndpoint->send(stream);
}

void SenderEndpoint::receive(IBStream& message)
{
    Wire::FieldReader reader(message);
    int32 id = -1;
    // The id comes from the peer, so it is checked before it indexes anything: with 128 slots, 0
    // to 127 pass, while -1 or 128 drops the message.
    if (!reader.nextInt32(texts, id) || id < 0 || uint32(id) >= slots.size()) return;
    {
        Threading::MutexGuard guard(*lock);
        Slot& slot = slots[uint32(id)];
        Request& request = *slot.request;
        if (request.isIdle()) return;

        // A result or publish text cut short leaves what was read; the call is
        // completed all the same.
        Core::String text;
        // The result field is read even for a void call, so that the reader stands at the publish
        // text next.
        if (reader.next(text) && !request.call->returnsVoid())
            if (RTK::IAnyValue* result = request.call->values->valueAt(0)) texts.read(*result, text);
        reader.next(request.publishText);

        // Request and handler leave together, and a fresh idle request takes their place before
        // the token goes back; otherwise the next sender given this token could find the slot
        // still in use.
        answered.push_back(std::move(slot));
        slot.request = std::make_unique<Request>(uint32(id));
    }
    tokens->giveBack(uint32(id));
    if (flushOnReceive.load()) flush();
}

bool SenderEndpoint::flush()
{
    {
        Threading::MutexGuard guard(*lock);
        if (answered.empty() && !waitPromise) return false;
    }
    if (completeOnReceiverQueue.load() && receiverQueue)
        receiverQueue->async([this] { completeAnswered(); });
    else
        completeAnswered();
    return true;
}

void SenderEndpoint::completeAnswered()
{
    std::vector<Slot> taken;
    {
        Threading::MutexGuard guard(*lock);
        // Answers that arrive while this batch is being handled go into the emptied list and wait
        // for a later pass.
        taken.swap(answered);
    }
    for (Slot& entry : taken)
    {
        entry.handler->handle(*entry.request);
        fulfil(*entry.request);
        entry.request.reset();
        entry.handler = nullptr;
    }

    IPtr<Threading::Detail::FuturePromiseImpl<void>> allDone;
    {
        Threading::MutexGuard guard(*lock);
        // Counted down only after the batch's promises are kept, so a waiter cannot return ahead
        // of them. With 3 outstanding and 2 taken, 1 remains and the wait promise stays.
        outstanding -= uint32(taken.size());
        if (waitPromise && outstanding == 0 && answered.empty()) allDone = std::move(waitPromise);
    }
    if (allDone) allDone->complete();
}

void SenderEndpoint::fulfil(Request& request)
{
    IPtr<Threading::IAnyFuturePromise> promise = std::move(request.promise);
    if (request.call->returnsVoid())
        promise->setValue(nullptr);
    else
    {
        // Value 0 is the place receive decoded the result into. It belongs to the call, which
        // therefore has to live until setValue has returned.
        RTK::IAnyValue* result = request.call->values->valueAt(0);
        promise->setValue(result ? result->data() : nullptr);
    }
    request.call.reset();
}

void SenderEndpoint::waitForResponses()
{
    IPtr<Threading::IFuture<void>> done;
    {
        Threading::MutexGuard guard(*lock);
        if (outstanding == 0) return;
        // Waiters share one promise: the first makes it, and completeAnswered takes it away once
        // the count reaches zero.
        if (!waitPromise) waitPromise = owned(Threading::Detail::FuturePromiseImpl<void>::create());
        done = owned(waitPromise->getFuture());
    }
    // Waits without the lock, which receive and completion need to bring the count down.
    done->wait(Threading::kWaitForever);
}

Request* SenderEndpoint::getRequest(uint32 index)
{
    Threading::MutexGuard guard(*lock);
    // The pointer is borrowed: completing the slot's answer destroys the request it names.
    return index < slots.size() ? slots[index].request.get() : nullptr;
}

} // namespace Quelmarsh::RPC
