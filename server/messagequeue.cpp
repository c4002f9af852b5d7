/*
 * Holds posted messages in order of arrival, each with the clients it has been offered to, next to
 * a table of every known client's latest fetch. Posting only appends and, if superseding, trims;
 * the fetch does the delivery and the clearing. Both the release of old messages and the list of
 * stalled clients are judged by the same replaceable clock.
 */
#include "server/messagequeue.h"

#include "base/timerclock.h"

#include <algorithm>

namespace Quelmarsh::Zentrome
{

MessageQueue& MessageQueue::instance()
{
    struct Holder
    {
        // The destructor is protected, so the queue goes by releasing its first reference, not by
        // delete.
        MessageQueue* queue = new MessageQueue();
        ~Holder() { queue->release(); }
    };
    static Holder holder;
    return *holder.queue;
}

MessageQueue::MessageQueue(Clock clock)
    : clock(clock ? std::move(clock) : Clock(getSystemTimeMs)), mutex(Threading::Mutex::create())
{
}

void MessageQueue::setClock(Clock replacement)
{
    // An empty function is ignored, since calling it in post or getMessage would throw.
    if (!replacement) return;
    Threading::MutexGuard guard(*mutex);
    clock = std::move(replacement);
}

bool MessageQueue::Entry::isFor(uint64 clientId) const
{
    switch (mode)
    {
    case kEveryClient:
        return true;
    case kOnlyTarget:
        return target == clientId;
    case kAllButTarget:
        return target != clientId;
    }
    return false;
}

bool MessageQueue::Entry::seen(uint64 clientId) const
{
    return std::find(seenBy.begin(), seenBy.end(), clientId) != seenBy.end();
}

void MessageQueue::post(const ResultArgs& message, Mode mode, uint64 target)
{
    Entry entry{mode, target, 0, {}, message};
    Threading::MutexGuard guard(*mutex);
    // The time is read under the lock because setClock may replace the clock from another thread.
    entry.postedAt = clock();
    messages.push_back(std::move(entry));
}

void MessageQueue::postSuperseding(const ResultArgs& message, size_t budgetBytes)
{
    Entry entry{kEveryClient, 0, 0, {}, message};
    Threading::MutexGuard guard(*mutex);
    entry.postedAt = clock();
    messages.push_back(std::move(entry));

    auto isUnofferedPeer = [&](const Entry& queued)
    { return queued.seenBy.empty() && queued.message.flags == message.flags; };
    // With a budget of 100 and three unoffered messages of 40 bytes, the sum is 120, so the oldest
    // goes and 80 bytes stay.
    size_t bytes = 0;
    for (const Entry& queued : messages)
        if (isUnofferedPeer(queued)) bytes += queued.message.data.size();
    // The newest, just appended, always stays.
    for (auto it = messages.begin(); bytes > budgetBytes && it + 1 != messages.end();)
    {
        if (!isUnofferedPeer(*it))
        {
            ++it;
            continue;
        }
        bytes -= it->message.data.size();
        it = messages.erase(it);
    }
}

ResultArgs MessageQueue::getMessage(uint64 clientId)
{
    Threading::MutexGuard guard(*mutex);
    const uint64 now = clock();
    lastFetch[clientId] = now;

    for (size_t index = 0; index < messages.size();)
    {
        // Looked up anew on each round, as an erase invalidates references into the deque.
        Entry& entry = messages[index];
        if (!entry.seen(clientId))
        {
            // Messages for others are marked too; otherwise this client would hold them back.
            entry.seenBy.push_back(clientId);
            if (entry.isFor(clientId)) return entry.message;
        }
        if (heldBackByAnother(entry, clientId, now))
            ++index;
        else
            messages.erase(messages.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return ResultArgs();
}

bool MessageQueue::heldBackByAnother(const Entry& entry, uint64 clientId, uint64 now) const
{
    // A message posted at 0 can still be held at 300000 and no longer at 300001, whereas
    // stalledClients counts a client from exactly 300000.
    if (entry.postedAt + kStallTimeoutMs < now) return false;
    for (const auto& [other, fetchedAt] : lastFetch)
        if (other != clientId && !entry.seen(other)) return true;
    return false;
}

std::vector<uint64> MessageQueue::stalledClients()
{
    Threading::MutexGuard guard(*mutex);
    const uint64 now = clock();
    std::vector<uint64> stalled;
    for (const auto& [clientId, fetchedAt] : lastFetch)
        if (fetchedAt + kStallTimeoutMs <= now) stalled.push_back(clientId);
    return stalled;
}

void MessageQueue::forgetClient(uint64 clientId)
{
    Threading::MutexGuard guard(*mutex);
    lastFetch.erase(clientId);
}

} // namespace Quelmarsh::Zentrome
