#pragma once

#include "client/rpc/endpoint.h"
#include "client/rpc/request.h"
#include "client/rpc/senderhandler.h"
#include "client/rpc/tokenpool.h"
#include "system/threading/futureimpl.h"
#include "system/threading/mutex.h"

#include <memory>
#include <vector>

namespace Quelmarsh::RPC
{

// Sends method calls as request messages and fulfils each caller's promise when the
// answer arrives. At most 128 calls are outstanding: a call takes a request slot (a
// token of the pool) before it is written and the answer gives it back; a caller
// finding none free waits, and waiters are served once 64 slots are free again.
//
// Threads: send runs on the caller's thread and writes on the sender queue; receive
// runs on the message endpoint's receive thread, and so does completion unless it is
// moved to the receiver queue. Answers are completed in the order they arrived.
// Destroy the endpoint only once no receive can run any more.
class SenderEndpoint final : public Endpoint, public IRequestFinder
{
public:
    static constexpr uint32 kSlotCount = 128;

    SenderEndpoint();
    // Lets queued writes and completions run, detaches from the message endpoint, then
    // drops what is still outstanding: the callers' futures are left unkept.
    ~SenderEndpoint() override;

    // Takes a slot (waiting while none is free), stores the call, the promise and the
    // handler (null: the process-wide NoSenderHandler) and writes the request. The
    // promise must be of the method's result type. False, nothing sent, without a
    // call, a promise or a message endpoint, when the pool hands out no slot, or when
    // the slot is still in use.
    bool send(int32 kind, ISenderHandler* handler, std::unique_ptr<Call> call,
              IPtr<Threading::IAnyFuturePromise> promise);

    // An answer: dropped when its id cannot be read or names no slot with a sent call.
    void receive(IBStream& message) override;
    // Completes the answered calls; false when there was nothing to do.
    bool flush() override;

    // Returns once every sent call has been answered and completed; at once when none
    // is outstanding. A call whose answer never comes keeps it waiting.
    void waitForResponses();

    // The current request of the slot; null past the slots.
    Request* getRequest(uint32 index);
    Request* findRequest(uint32 index) override { return getRequest(index); }

    // When set, a send that must wait for a slot flushes first.
    void setFlushOnWait(bool value) { flushOnWait.store(value); }
    Threading::ITokenPool& tokenPool() { return *tokens; }

private:
    struct Slot
    {
        std::unique_ptr<Request> request;
        IPtr<ISenderHandler> handler;
    };
    class FlushingObserver;

    // Begins a message on the message endpoint, fills and sends it.
    void write(const Core::String& message);
    void completeAnswered();
    static void fulfil(Request& request);

    const IPtr<Threading::ITokenPool> tokens = Threading::createTokenPool(kSlotCount);
    std::vector<Slot> slots;
    std::vector<Slot> answered;
    const std::unique_ptr<Threading::Mutex> lock = Threading::Mutex::create();
    std::atomic<bool> flushOnWait{false};
    // Calls sent and not yet completed.
    uint32 outstanding = 0;
    IPtr<Threading::Detail::FuturePromiseImpl<void>> waitPromise;
};

} // namespace Quelmarsh::RPC
