/*
 * Delivers messages to receivers at once, by name or group, or later from a queue that flushPosted
 * empties. Posting uses up the caller's reference to the message, while a direct send leaves it
 * with the caller. Posted items wait in postedQueue, move to dueQueue when their countdown ends
 * and are delivered from there one by one. registryLock guards the names, the groups and the trace
 * hook, and queueLock guards both queues. deliveryLock is held for a whole flush, so cancelling
 * from another thread waits until that flush is over.
 */
#include "framework/services/fmessenger.h"

#include "cm/cmassociation.h"
#include "cm/cmstring.h"
#include "framework/services/fmessage.h"
#include "framework/services/fpostedmessage.h"

#include <memory>

namespace Quelmarsh
{

using Base::Thread::FGuard;

namespace
{

FMessenger processMessenger;

FUnknown* messengerInterface()
{
    // Gives null once the messenger has been destroyed, because its destructor clears gMessenger.
    return gMessenger ? static_cast<IMessenger*>(gMessenger) : nullptr;
}

MetaClass messengerInterfaceRecord(nullptr, &messengerInterface, &IMessenger::iid);

FPostedMessage* postedAt(CmObject* element)
{
    return static_cast<FPostedMessage*>(element);
}

// The FMessage behind an interface, or null. The query's reference is given back at
// once; deleted tells that this was the object's last reference.
FMessage* messageBehind(FUnknown* unknown, bool& deleted)
{
    deleted = false;
    void* object = nullptr;
    if (!unknown || unknown->queryInterface(FObject::iid(), &object) != kResultOk || !object) return nullptr;
    // The void pointer is read as IDependent first, the view the FObject id is expected to answer;
    // casting it straight to FObject could give a wrong address.
    auto* framework = static_cast<FObject*>(static_cast<IDependent*>(object));
    if (framework->release() == 0)
    {
        deleted = true;
        return nullptr;
    }
    if (!framework->isTypeOf("FMessage", true)) return nullptr;
    return static_cast<FMessage*>(static_cast<CmObject*>(framework));
}

// Moves the items that match out of the queue into the list, keeping the others in order.
template <class Match>
void takeMatching(CmQueue& queue, CmLinkedList& taken, Match&& match)
{
    // The count is fixed beforehand because items that stay go to the back of the same queue;
    // looping until empty would never end. With A, B, C and B matching, A goes to the back, B is
    // taken, C goes to the back, and A, C remain in order. The caller holds queueLock.
    const int32 count = queue.getCount();
    for (int32 i = 0; i < count; ++i)
    {
        CmObject* item = queue.dequeue();
        if (match(postedAt(item)))
            taken.addLast(item);
        else
            queue.enqueue(item);
    }
}

void releaseAll(CmLinkedList& items)
{
    while (CmObject* item = items.removeFirst())
        item->release();
}

} // namespace

FMessenger* gMessenger = &processMessenger;

FMessenger::FMessenger() = default;

FMessenger::~FMessenger()
{
    if (gMessenger == this) gMessenger = nullptr;
    if (groups) groups->release();
    std::unique_ptr<CmIterator> it(receivers.newIterator());
    // registerReceiver made these keys, so their references are given back here, before the map
    // forgets them.
    while (!it->atEnd())
        static_cast<CmAssociation*>(it->next())->getKey()->release();
    receivers.removeAll();
    releaseAll(postedQueue);
    releaseAll(dueQueue);
}

tresult FMessenger::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IMessenger::iid)
    {
        *object = static_cast<IMessenger*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(interfaceId, object);
}

tresult FMessenger::post(FUnknown* receiver, FUnknown* message)
{
    bool deleted = false;
    FMessage* posted = messageBehind(message, deleted);
    // The message died with the query's reference, so it must not be released again. An object
    // that lives but is no FMessage is released below, because post uses up the reference even
    // when it fails.
    if (deleted) return kInvalidArgument;
    if (!posted)
    {
        if (message) message->release();
        return kInvalidArgument;
    }
    post(receiver, posted, false, 0);
    return kResultOk;
}

tresult FMessenger::cancel(FUnknown* receiver, FUnknown* message)
{
    bool deleted = false;
    // Without an FMessage behind the interface the filter is null, and everything posted to the
    // receiver is cancelled.
    cancelPosted(receiver, messageBehind(message, deleted));
    return kResultOk;
}

void FMessenger::post(FUnknown* receiver, FMessage* message, bool unique, int32 delay)
{
    if (!message) return;
    bool refused = false;
    {
        // Held across both the search and the enqueueing, so two threads posting the same unique
        // message cannot both find the queue free of it. Only postedQueue is searched: an item
        // already due does not block a new post. If "Unload" is posted twice as unique to one
        // receiver, the first stays with its own delay and the second is released.
        FGuard queue(queueLock);
        if (unique)
        {
            std::unique_ptr<CmIterator> it(postedQueue.newIterator());
            while (!refused && !it->atEnd())
            {
                FPostedMessage* item = postedAt(it->next());
                refused = item->getReceiver() == receiver &&
                          item->getMessage()->isMessage(message->getMessageName());
            }
        }
        if (!refused) enqueuePosted(receiver, message, delay);
    }
    // Released outside the lock: its values' destructors may call the messenger.
    if (refused) message->release();
}

void FMessenger::enqueuePosted(FUnknown* receiver, FMessage* message, int32 delay)
{
    // The public post already holds this lock when it calls, so the lock must allow the same
    // thread to enter again.
    FGuard queue(queueLock);
    postedQueue.enqueue(new FPostedMessage(message, receiver, delay));
    // Mirrors the queue length so that flushPosted can see an empty queue without locking. Each
    // change of postedQueue has to refresh it before queueLock is let go.
    postedCount.store(postedQueue.getCount(), std::memory_order_release);
}

void FMessenger::cancelPosted(FUnknown* receiver, FMessage* filter)
{
    CmLinkedList cancelled;
    {
        // Taken before queueLock, as in flushPosted. When another thread is flushing, this waits
        // for its deliveries to end, so none of them is still running when the call returns.
        FGuard delivery(deliveryLock);
        FGuard queue(queueLock);
        auto match = [&](FPostedMessage* item)
        {
            return item->getReceiver() == receiver &&
                   (!filter || item->getMessage()->isMessage(filter->getMessageName()));
        };
        takeMatching(postedQueue, cancelled, match);
        takeMatching(dueQueue, cancelled, match);
        postedCount.store(postedQueue.getCount(), std::memory_order_release);
    }
    // Released after both locks are dropped, since destroying a message can run destructors that
    // call the messenger again.
    releaseAll(cancelled);
}

bool FMessenger::hasPosted(FUnknown* receiver, const char8* name)
{
    FGuard delivery(deliveryLock);
    FGuard queue(queueLock);
    // With neither receiver nor name given, only postedQueue counts. Otherwise dueQueue is
    // searched too, which matters to a receiver asking during a flush: items due after its own are
    // still there.
    if (!receiver && !name) return !postedQueue.isEmpty();
    for (CmQueue* waiting : {&postedQueue, &dueQueue})
    {
        std::unique_ptr<CmIterator> it(waiting->newIterator());
        while (!it->atEnd())
        {
            FPostedMessage* item = postedAt(it->next());
            if ((!receiver || item->getReceiver() == receiver) &&
                (!name || item->getMessage()->isMessage(name)))
                return true;
        }
    }
    return false;
}

void FMessenger::flushPosted()
{
    // Checked only on entry, so suspending during a flush does not stop the deliveries already
    // due.
    if (suspended.load(std::memory_order_acquire) || postedCount.load(std::memory_order_acquire) == 0) return;
    FGuard delivery(deliveryLock);
    {
        FGuard queue(queueLock);
        // Items still counting down are parked here. Put straight back into postedQueue, they
        // would be dequeued again by the same loop and counted down more than once per flush.
        CmQueue waiting;
        while (CmObject* element = postedQueue.dequeue())
        {
            if (postedAt(element)->countDown())
                waiting.enqueue(element);
            else
                dueQueue.enqueue(element);
        }
        while (CmObject* element = waiting.dequeue())
            postedQueue.enqueue(element);
        postedCount.store(postedQueue.getCount(), std::memory_order_release);
    }
    for (;;)
    {
        FPostedMessage* item = nullptr;
        {
            // The lock covers only the dequeue, so a receiver can cancel items that are still due.
            // What it posts goes to postedQueue and waits for a later flush. The item in hand is
            // in neither queue, so cancelling cannot release it during its own delivery.
            FGuard queue(queueLock);
            item = postedAt(dueQueue.dequeue());
        }
        if (!item) break;
        deliverPosted(item->getReceiver(), item->getMessage());
        item->release();
    }
}

bool FMessenger::setSuspended(bool suspend)
{
    return suspended.exchange(suspend, std::memory_order_acq_rel);
}

void FMessenger::setTraceHook(IMessengerTraceHook* hook)
{
    FGuard registry(registryLock);
    traceHook = hook;
}

int32 FMessenger::deliverPosted(FUnknown* receiver, FMessage* message)
{
    // The result is -1 when there is no receiver or it takes messages in neither way; otherwise it
    // is the receiver's own answer. IMessageReceiver is preferred over notify.
    if (!receiver) return -1;
    if (auto* direct = queryInterfaceOf<IMessageReceiver>(receiver))
    {
        const int32 result = direct->receive(message);
        direct->release();
        return result;
    }
    void* object = nullptr;
    if (receiver->queryInterface(FObject::iid(), &object) != kResultOk || !object) return -1;
    auto* framework = static_cast<FObject*>(static_cast<IDependent*>(object));
    if (framework->release() == 0 || !framework->isTypeOf("CmObject", true)) return -1;
    return static_cast<CmObject*>(framework)->notify(message);
}

// The caller must hold registryLock. The key on the stack serves the lookup only and is not kept.
CmObject* FMessenger::receiverNamed(const char8* name) const
{
    if (!name) return nullptr;
    CmString key(name);
    return receivers.valueOf(&key);
}

bool FMessenger::registerReceiver(const char8* name, CmObject* receiver)
{
    if (!name || !receiver) return false;
    FGuard registry(registryLock);
    auto* key = new CmString(name);
    if (receivers.put(key, receiver)) return true;
    // The map did not take the pair, so the new key would otherwise leak.
    key->release();
    return false;
}

bool FMessenger::unregisterReceiver(const char8* name)
{
    if (!name) return false;
    FGuard registry(registryLock);
    CmString lookup(name);
    CmAssociation* pair = receivers.findAssociation(&lookup);
    if (!pair) return false;
    // Key and receiver are fetched before the removal, after which the pair may be gone. The key
    // is released only once the map no longer uses it.
    CmObject* key = pair->getKey();
    CmObject* receiver = pair->getValue();
    receivers.remove(&lookup);
    key->release();
    // Matches by receiver, not by name, so it also drops messages that reached the queue through
    // post or through another name of the same receiver.
    cancelPosted(receiver, nullptr);
    return true;
}

int32 FMessenger::sendTo(const char8* name, FMessage* message, bool trace)
{
    FGuard registry(registryLock);
    CmObject* receiver = receiverNamed(name);
    if (!receiver) return 0;
    if (trace && traceHook) traceHook->onDelivery(name, message);
    // Called under registryLock, so no other thread can unregister the receiver meanwhile. A
    // result of 0 may also mean that the name is unknown.
    return receiver->notify(message);
}

void FMessenger::postTo(const char8* name, FMessage* message, bool trace)
{
    if (!message) return;
    {
        FGuard registry(registryLock);
        if (CmObject* receiver = receiverNamed(name))
        {
            // The hook sees the message when it is posted, not when it is delivered.
            if (trace && traceHook) traceHook->onDelivery(name, message);
            enqueuePosted(receiver, message, 0);
            return;
        }
    }
    message->release();
}

CmLinkedList* FMessenger::groupAt(int32 number) const
{
    // Group numbers start at 1, so number 1 is index 0, and anything outside 1 to the count gives
    // null. The caller must hold registryLock.
    if (!groups || number < 1 || number > groups->getCount()) return nullptr;
    return static_cast<CmLinkedList*>(groups->at(number - 1));
}

int32 FMessenger::newGroup()
{
    FGuard registry(registryLock);
    if (!groups)
    {
        groups = new CmLinkedList;
        groups->setOwnership(CmContainer::kOwned);
    }
    groups->addLast(new CmLinkedList);
    return groups->getCount();
}

bool FMessenger::deleteGroup(int32 number)
{
    FGuard registry(registryLock);
    // Numbers are positions: after group 1 of three is deleted, the former groups 2 and 3 answer
    // to 1 and 2.
    return groupAt(number) && groups->removeAt(number - 1);
}

bool FMessenger::addToGroup(int32 number, CmObject* receiver)
{
    FGuard registry(registryLock);
    CmLinkedList* group = groupAt(number);
    return group && receiver && group->addLast(receiver);
}

bool FMessenger::removeFromGroup(int32 number, CmObject* receiver)
{
    FGuard registry(registryLock);
    CmLinkedList* group = groupAt(number);
    return group && group->remove(receiver);
}

bool FMessenger::sendToGroup(int32 number, FMessage* message)
{
    FGuard registry(registryLock);
    CmLinkedList* group = groupAt(number);
    if (!group) return false;
    std::unique_ptr<CmIterator> it(group->newIterator());
    while (!it->atEnd())
        it->next()->notify(message);
    // True says that the group exists, even if it has no members; the members' results are
    // dropped.
    return true;
}

void FMessenger::postToGroup(int32 number, FMessage* message)
{
    {
        FGuard registry(registryLock);
        if (CmLinkedList* group = groupAt(number); group && message)
        {
            // Each queued item uses up a message, so each member gets its own clone, without the
            // values marked kNotCloned. For three members three clones are queued and the original
            // is released below, as it also is when the group does not exist.
            std::unique_ptr<CmIterator> it(group->newIterator());
            while (!it->atEnd())
                enqueuePosted(it->next(), message->clone(), 0);
        }
    }
    if (message) message->release();
}

} // namespace Quelmarsh
