#pragma once

#include "core/any.h"
#include "ipc/dataobjects/conditionmonitor.h"
#include "ipc/dataobjects/result.h"
#include "system/threading/milliseconds.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace Quelmarsh::DTOIPC
{

class Client;

// Puts the requests of one client in a line. Each entry pairs a sender, which sends one
// request through the client and answers kHandled when it went out, with a response
// handler (may be empty) for the answer to it. Only the head's request is out at a time;
// each answer goes to the head's handler and then the next request is sent, so handlers
// run in push order.
//
// The line stops when a handler answers kClose or kFailed: waiters are woken and the rest
// stays queued, unsent, until sendNow or destruction. An entry whose sender fails is
// dropped, its handler destroyed without being called.
//
// The queue's mutex is held while senders run and free while a response handler runs, so
// a handler may push. The queue must outlive the client's use of its callables.
class ClientResponseQueue
{
public:
    class Context
    {
    public:
        // While entries are queued, waits until the queue empties or the line stops
        // (true) or the time runs out (false). False at once on an empty queue.
        bool join(Threading::Milliseconds timeout);
        Threading::ConditionMonitor& monitor() { return condition; }

    private:
        friend class ClientResponseQueue;
        struct Entry
        {
            Handler sender;
            Handler responseHandler;
        };

        // Under the mutex: calls head senders with the scratch values until one sends or
        // the queue is empty, moving the failed entries to `dropped`, and answers the last
        // sender's result. An emptied queue wakes the waiters.
        Result sendFromHead(Core::AnyObject& first, Core::AnyObject& second, std::vector<Entry>& dropped);

        std::deque<Entry> entries;
        Threading::ConditionMonitor condition; // its mutex guards entries and inFlight
        std::atomic<bool> enabled{true};
        bool inFlight = false; // a request sent by push or sendNow awaits its answer
    };

    // Installs the completion as the client's response callback and bulk handler,
    // replacing what the client had. A client without a context gives a queue without
    // one, whose operations answer kFailed, 0 or false and do nothing.
    explicit ClientResponseQueue(Client& client);
    ~ClientResponseQueue();
    ClientResponseQueue(const ClientResponseQueue&) = delete;
    ClientResponseQueue& operator=(const ClientResponseQueue&) = delete;

    // The client's callable: completes the head entry with (request, answer) and sends
    // the next request. It refers to this queue.
    Handler makeClientResponse();

    // Appends the entry; when the queue was empty and enabled, sends its request at once
    // and answers the sender's result (a failed entry is dropped), else kHandled.
    Result push(Handler sender, Handler responseHandler);
    bool join(Threading::Milliseconds timeout);
    std::size_t size() const;
    // Whether push sends by itself.
    void setEnabled(bool enabled);
    // Calls the head's sender with the two values and answers its result; kFailed on an
    // empty queue. The entry stays at the head whatever the sender answered.
    Result sendNow(Core::AnyObject& first, Core::AnyObject& second);

    bool hasContext() const { return owned != nullptr; }
    Context* context() const { return owned.get(); }

private:
    Result complete(Core::AnyObject& request, Core::AnyObject& answer);

    std::unique_ptr<Context> owned;
};

} // namespace Quelmarsh::DTOIPC
