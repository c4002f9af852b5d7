/*
 * Keeps the list of query receivers under one lock, which is held only while the list is searched
 * or changed. New entries are built before the lock is taken, and removed ones are moved out first
 * and destroyed after it is released. Callers get a counted reference, not a place in the list.
 */
#include "server/receivermap.h"

#include <algorithm>

namespace Quelmarsh::Zentrome
{

ReceiverMap::Entry::Entry(uint64 clientId, uint64 receiverId, const QmMedia::ScanRequest& source,
                          BackendReceiver* receiver)
    : clientId(clientId), receiverId(receiverId), receiver(receiver)
{
    QmMedia::ScanRequest::copy(request, source);
}

void ReceiverMap::createReceiver(uint64 clientId, uint64 receiverId, uint64 ownerId,
                                 QmMedia::ScanRequest& request)
{
    auto* receiver = new BackendReceiver(serializer, ownerId);
    if (request.receiver) request.receiver->release();
    request.receiver = static_cast<QmMedia::IMediaReceiver*>(receiver);
    // Built after the new receiver is in the request, so that the entry's copy of the request
    // refers to it as well.
    auto entry = std::make_unique<Entry>(clientId, receiverId, request, receiver);
    Base::Thread::FGuard guard(lock);
    entries.push_back(std::move(entry));
}

void ReceiverMap::removeReceiver(QmMedia::IMediaReceiver* receiver)
{
    // Declared before the guard and so destroyed after it: the entry dies with the lock already
    // released.
    std::unique_ptr<Entry> removed;
    Base::Thread::FGuard guard(lock);
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [receiver](const auto& entry)
                     { return static_cast<QmMedia::IMediaReceiver*>(entry->receiver.get()) == receiver; });
    if (found == entries.end()) return;
    removed = std::move(*found);
    entries.erase(found);
}

IPtr<BackendReceiver> ReceiverMap::findReceiver(uint64 clientId, uint64 receiverId)
{
    Base::Thread::FGuard guard(lock);
    for (const auto& entry : entries)
        if (entry->clientId == clientId && entry->receiverId == receiverId) return entry->receiver;
    return nullptr;
}

int32 ReceiverMap::removeClientReceivers(uint64 clientId)
{
    Entries removed;
    {
        Base::Thread::FGuard guard(lock);
        // Stable, so the kept entries stay oldest first, as findReceiver needs. With entries of
        // clients 1, 2, 1 and client 1 gone, the entry of client 2 stays and the answer is 2.
        const auto firstRemoved =
            std::stable_partition(entries.begin(), entries.end(),
                                  [clientId](const auto& entry) { return entry->clientId != clientId; });
        std::move(firstRemoved, entries.end(), std::back_inserter(removed));
        entries.erase(firstRemoved, entries.end());
    }
    // Runs without the lock; the local list still holds the receivers while they are cancelled.
    for (const auto& entry : removed)
        entry->receiver->cancel();
    return static_cast<int32>(removed.size());
}

} // namespace Quelmarsh::Zentrome
