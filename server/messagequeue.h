#pragma once

#include "core/referenceimpl.h"
#include "remote/dataobjects.h"
#include "system/threading/mutex.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::Zentrome
{

// The one queue through which the server tells its clients anything. A message is
// posted once, for every client (mode 0), for one client (mode 1) or for every client
// but one (mode 2); each fetch hands a client at most one message, the oldest it has
// not been offered that is addressed to it. A message leaves the queue at a fetch once
// every other client that has fetched before has been offered it, or once it is
// older than the stall time-out; a fetch never removes the message it answers. While
// no client fetches, nothing leaves. The queue also answers which clients have not
// fetched for the stall time-out.
//
// A fetch never waits for a post: every client's calls are served one at a time on
// one thread, so a wait there would cost every other client that long for each poll
// of each client. A client backs off between empty fetches instead.
//
// Posts, fetches and the client table are serialised by one recursive mutex.
class MessageQueue : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    enum Mode : int32
    {
        kEveryClient = 0,
        kOnlyTarget = 1,
        kAllButTarget = 2,
    };

    using Clock = std::function<uint64()>; // milliseconds of a monotonic clock
    static constexpr uint64 kStallTimeoutMs = 300000;

    // The process-wide queue, made on first use and released at exit; no reference is
    // added for the caller.
    static MessageQueue& instance();

    // A queue of its own, with one reference for the caller; the clock defaults to the
    // host's monotonic milliseconds.
    explicit MessageQueue(Clock clock = {});

    // Replaces the clock, so that a test can let time pass without waiting for it.
    void setClock(Clock replacement);

    // Kept without a reference; the queue writes no lines itself.
    void setLogWriter(ILogWriter* writer) { log = writer; }
    ILogWriter* logWriter() const { return log; }

    void post(const ResultArgs& message, Mode mode, uint64 target);
    // Posts to every client a message that holds everything earlier ones of its flags
    // held. Those earlier ones that no client has been offered yet stay while their
    // bytes, with the new one's, fit the budget; past it the oldest of them go. A
    // client that does not fetch (one waiting on a long call) thus holds the newest
    // lists only, not every one made meanwhile.
    void postSuperseding(const ResultArgs& message, size_t budgetBytes);
    // The next message for the client, or at once the empty one: marks what the client
    // is offered, answers the first message for it and clears away what everyone has
    // been offered.
    ResultArgs getMessage(uint64 clientId);
    // Clients whose latest fetch is at least the stall time-out old, by ascending id.
    std::vector<uint64> stalledClients();
    // Forgets the client's fetch time; its queued messages stay.
    void forgetClient(uint64 clientId);

protected:
    ~MessageQueue() override = default;

private:
    struct Entry
    {
        Mode mode;
        uint64 target;
        uint64 postedAt;
        std::vector<uint64> seenBy;
        ResultArgs message;

        bool isFor(uint64 clientId) const;
        bool seen(uint64 clientId) const;
    };

    bool heldBackByAnother(const Entry& entry, uint64 clientId, uint64 now) const;

    Clock clock; // guarded by mutex
    const std::unique_ptr<Threading::Mutex> mutex;
    std::deque<Entry> messages;
    std::map<uint64, uint64> lastFetch;
    ILogWriter* log = nullptr;
};

} // namespace Quelmarsh::Zentrome
