/*
 * Keeps lists of dependents per object and delivers messages to them, either at once or from a
 * queue. Objects are first reduced to one identity pointer, so that different interfaces of an
 * object lead to the same list. A delivery copies the list under the guard and then calls the
 * dependents without it, so they may add, remove or trigger again from inside update. Removal
 * therefore has two places to clean: the lists and the snapshots of deliveries still running.
 */
#include "base/updatehandler.h"

#include "base/fsingleton.h"
#include "base/iptr.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>

namespace Quelmarsh
{

using Base::Thread::FGuard;

namespace
{

UpdateHandler* processHub = nullptr;

// Dependents copied to the stack for a delivery; more go to one heap array.
constexpr uint32 kStackSnapshot = 1024;

// The key of an object in every table: its FObject interface, else its FUnknown
// interface. The answer carries a reference.
FUnknown* identityOf(FUnknown* object)
{
    // Callers wrap the answer in owned, which gives the query's reference back when they finish.
    if (!object) return nullptr;
    void* answer = nullptr;
    // The answer is read as an IDependent pointer and then cast down to FObject, so that the
    // compiler applies any offset between the two; a direct cast from void* would skip it.
    if (object->queryInterface(FObject::iid(), &answer) == kResultOk && answer)
        return static_cast<FObject*>(static_cast<IDependent*>(answer));
    answer = nullptr;
    if (object->queryInterface(FUnknown::iid, &answer) == kResultOk && answer)
        return static_cast<FUnknown*>(answer);
    return nullptr;
}

// Tells a framework object that a message has gone out. An object that is no longer
// referenced once the query's reference is gone is not called.
void notifyDone(FUnknown* identity, int32 message)
{
    if (message == IDependent::kDestroyed) return;
    void* answer = nullptr;
    if (identity->queryInterface(FObject::iid(), &answer) != kResultOk || !answer) return;
    auto* object = static_cast<FObject*>(static_cast<IDependent*>(answer));
    if (object->release() > 0) object->updateDone(message);
}

// Snapshot entries are blanked by removeDependent on any thread while their
// delivery reads them without the guard.
IDependent* loadEntry(IDependent*& entry)
{
    return std::atomic_ref<IDependent*>(entry).load(std::memory_order_acquire);
}

// Called with the guard held, which keeps the snapshot's delivery from ending meanwhile. It checks
// all entries because a dependent added twice appears twice.
void blankEntries(IDependent** snapshot, uint32 count, IDependent* dependent)
{
    for (uint32 i = 0; i < count; ++i)
        if (loadEntry(snapshot[i]) == dependent)
            std::atomic_ref<IDependent*>(snapshot[i]).store(nullptr, std::memory_order_release);
}

} // namespace

// Removes a delivery's own record when the delivery ends, also when a dependent throws.
class UpdateHandler::DeliveryRecord
{
public:
    DeliveryRecord(UpdateHandler& hub, Delivery& delivery) : hub(hub), delivery(delivery) {}
    // The delivery and its snapshot live in the stack frame of deliver, so the pointer must leave
    // the list before that frame ends.
    ~DeliveryRecord()
    {
        FGuard lock(hub.guard);
        auto found = std::find(hub.deliveries.begin(), hub.deliveries.end(), &delivery);
        if (found != hub.deliveries.end()) hub.deliveries.erase(found);
    }
    DeliveryRecord(const DeliveryRecord&) = delete;
    DeliveryRecord& operator=(const DeliveryRecord&) = delete;

private:
    UpdateHandler& hub;
    Delivery& delivery;
};

UpdateHandler* UpdateHandler::instance(bool create)
{
    return Singletons::lazySingleton(processHub, create);
}

UpdateHandler::UpdateHandler()
{
    // The first hub becomes the one FObject uses; a later instance does not displace it, and the
    // destructor clears the pointer only if it is its own.
    if (!FObject::getUpdateHandler()) FObject::setUpdateHandler(this);
}

UpdateHandler::~UpdateHandler()
{
    if (FObject::getUpdateHandler() == static_cast<IUpdateHandler*>(this)) FObject::setUpdateHandler(nullptr);
}

// Each interface is its own base subobject, so the cast decides which address the caller gets. The
// reference is added before the pointer is handed out.
tresult UpdateHandler::queryInterface(const FUID& interfaceId, void** object)
{
    if (interfaceId == IUpdateHandler::iid)
    {
        addRef();
        *object = static_cast<IUpdateHandler*>(this);
        return kResultOk;
    }
    if (interfaceId == IUpdateManager::iid)
    {
        addRef();
        *object = static_cast<IUpdateManager*>(this);
        return kResultOk;
    }
    return FObject::queryInterface(interfaceId, object);
}

// Address 0x12345678 shifted by 12 is 0x12345, and the mask leaves 0x45, so map 69 is used. The
// mask must match the 256 maps of the array.
UpdateHandler::DependentMap& UpdateHandler::mapFor(FUnknown* identity)
{
    // Address bits pick the map: cheap, and objects spread well over the pages.
    return dependents[(reinterpret_cast<std::uintptr_t>(identity) >> 12) & 0xFF];
}

tresult UpdateHandler::addDependent(FUnknown* object, IDependent* dependent)
{
    IPtr<FUnknown> identity = owned(identityOf(object));
    if (!identity || !dependent) return kResultFalse;
    FGuard lock(guard);
    // Duplicates are not filtered: a dependent added twice is called twice per message, and one
    // removal takes out both entries.
    mapFor(identity)[identity].push_back(dependent);
    return kResultOk;
}

// With both arguments, ends that one pairing; with only an object, drops its whole list; with only
// a dependent, takes it out of the lists of all objects. Finding nothing to remove still answers
// kResultOk.
tresult UpdateHandler::removeDependent(FUnknown* object, IDependent* dependent)
{
    if (!object && !dependent) return kResultFalse;
    IPtr<FUnknown> identity;
    if (object)
    {
        identity = owned(identityOf(object));
        if (!identity) return kResultFalse;
    }

    FGuard lock(guard);
    // Running deliveries read their snapshots, not the lists, so without this step a dependent
    // that leaves during a delivery would still be called when its turn came.
    if (dependent)
        for (Delivery* delivery : deliveries)
            if (!identity || delivery->identity == identity.get())
                blankEntries(delivery->snapshot, delivery->count, dependent);

    if (identity)
    {
        DependentMap& map = mapFor(identity);
        auto found = map.find(identity);
        if (found != map.end())
        {
            if (dependent) std::erase(found->second, dependent);
            // Empty lists must not stay in the map: deliver and deferUpdates take the presence of
            // an entry to mean that there is at least one dependent.
            if (!dependent || found->second.empty()) map.erase(found);
        }
        // With no dependents left nobody would receive the queued messages. This also applies when
        // the object had no entry to begin with.
        if (!map.contains(identity)) dropQueuedMessages(identity);
        return kResultOk;
    }

    // A dependent leaving every object: queued messages stay.
    for (DependentMap& map : dependents)
        for (auto entry = map.begin(); entry != map.end();)
        {
            std::erase(entry->second, dependent);
            entry = entry->second.empty() ? map.erase(entry) : std::next(entry);
        }
    return kResultOk;
}

tresult UpdateHandler::triggerUpdates(FUnknown* object, int32 message)
{
    // Holds a reference for the whole delivery, so the object outlives a dependent that releases
    // it inside update.
    IPtr<FUnknown> identity = owned(identityOf(object));
    if (!identity) return kResultFalse;
    return deliver(identity, message);
}

// The caller keeps identity alive. Dependents added while the delivery runs are not in the
// snapshot and hear only later messages.
tresult UpdateHandler::deliver(FUnknown* identity, int32 message)
{
    IDependent* onStack[kStackSnapshot];
    std::unique_ptr<IDependent*[]> onHeap;
    Delivery delivery{identity, onStack, 0};
    {
        FGuard lock(guard);
        DependentMap& map = mapFor(identity);
        if (auto found = map.find(identity); found != map.end())
        {
            const DependentList& list = found->second;
            // Long-standing limit, kept: dependents beyond the first 10240 are not called.
            auto count = static_cast<uint32>(std::min<size_t>(list.size(), kMaxDependentsCalled));
            // Up to 1024 dependents fit on the stack; 1025 move to the heap, and 12000 are cut to
            // 10240. The heap array is left uninitialized because only the first count entries are
            // read.
            if (count > kStackSnapshot)
            {
                onHeap = std::make_unique_for_overwrite<IDependent*[]>(kMaxDependentsCalled);
                delivery.snapshot = onHeap.get();
            }
            std::copy_n(list.begin(), count, delivery.snapshot);
            delivery.count = count;
            // Registered under the same lock as the copy, so a removal either comes before it and
            // is absent from the snapshot, or comes later and finds the snapshot to blank.
            deliveries.push_back(&delivery);
        }
    }

    if (delivery.count > 0)
    {
        DeliveryRecord record(*this, delivery);
        for (uint32 i = 0; i < delivery.count; ++i)
            if (IDependent* dependent = loadEntry(delivery.snapshot[i])) dependent->update(identity, message);
    }
    notifyDone(identity, message);
    // The result tells whether the snapshot had entries, even if they were blanked before their
    // turn.
    return delivery.count > 0 ? kResultOk : kResultFalse;
}

// A message already waiting for the object is not queued again and keeps its place: with A1, B1
// queued, deferring A1 changes nothing. An object without dependents queues nothing and is told at
// once that the message is done.
tresult UpdateHandler::deferUpdates(FUnknown* object, int32 message)
{
    IPtr<FUnknown> identity = owned(identityOf(object));
    if (!identity) return kResultFalse;
    FGuard lock(guard);
    if (mapFor(identity).contains(identity))
    {
        bool queued = std::any_of(queue.begin(), queue.end(),
                                  [&](const QueuedMessage& entry)
                                  { return entry.identity == identity.get() && entry.message == message; });
        if (!queued) queue.push_back({identity, message});
    }
    else
    {
        notifyDone(identity, message);
    }
    return kResultOk;
}

tresult UpdateHandler::cancelUpdates(FUnknown* object)
{
    IPtr<FUnknown> identity = owned(identityOf(object));
    if (!identity) return kResultFalse;
    FGuard lock(guard);
    dropQueuedMessages(identity);
    return kResultOk;
}

// Takes no lock itself, like isDeliveryUnderWay; callers hold the guard.
void UpdateHandler::dropQueuedMessages(FUnknown* identity)
{
    std::erase_if(queue, [identity](const QueuedMessage& entry) { return entry.identity == identity; });
}

bool UpdateHandler::isDeliveryUnderWay(FUnknown* identity) const
{
    return std::any_of(deliveries.begin(), deliveries.end(),
                       [identity](const Delivery* delivery) { return delivery->identity == identity; });
}

// Messages of objects whose delivery is under way wait behind the rest of the queue;
// they go back also when a dependent throws, so none is lost.
class UpdateHandler::PutAside
{
public:
    explicit PutAside(UpdateHandler& hub) : hub(hub) {}
    ~PutAside()
    {
        if (entries.empty()) return;
        FGuard lock(hub.guard);
        hub.queue.insert(hub.queue.end(), entries.begin(), entries.end());
    }
    PutAside(const PutAside&) = delete;
    PutAside& operator=(const PutAside&) = delete;

    void add(const QueuedMessage& entry) { entries.push_back(entry); }

private:
    UpdateHandler& hub;
    std::vector<QueuedMessage> entries;
};

// Drains the queue one message at a time and searches it afresh on each turn, because update may
// queue or cancel messages. Messages queued meanwhile go out in the same call, unless their object
// is busy or another object was asked for.
tresult UpdateHandler::triggerDeferredUpdates(FUnknown* object)
{
    IPtr<FUnknown> identity;
    if (object)
    {
        identity = owned(identityOf(object));
        if (!identity) return kResultOk;
    }

    // Busy entries are held here until the loop ends; put straight back, they would be found again
    // and the loop would not finish. With A1, B1, A2 queued and A being delivered, B1 goes out and
    // A1, A2 return to the queue in that order.
    PutAside putAside(*this);
    for (;;)
    {
        QueuedMessage entry;
        bool busy = false;
        {
            FGuard lock(guard);
            auto next = queue.begin();
            if (identity)
                next = std::find_if(queue.begin(), queue.end(),
                                    [&](const QueuedMessage& queued)
                                    { return queued.identity == identity.get(); });
            // Leaving the block frees the guard before the destructor of PutAside takes it.
            if (next == queue.end()) break;
            entry = *next;
            queue.erase(next);
            // Checked under the same lock that took the entry out; the delivery itself then runs
            // without the guard.
            busy = isDeliveryUnderWay(entry.identity);
        }
        if (busy)
            putAside.add(entry);
        else
            triggerUpdates(entry.identity, entry.message);
    }
    return kResultOk;
}

// Counts registrations, so a dependent added twice to an object counts as two.
int32 UpdateHandler::countDependents(FUnknown* object)
{
    FGuard lock(guard);
    if (!object)
    {
        size_t total = 0;
        for (const DependentMap& map : dependents)
            for (const auto& entry : map)
                total += entry.second.size();
        return static_cast<int32>(total);
    }
    IPtr<FUnknown> identity = owned(identityOf(object));
    if (!identity) return 0;
    const DependentMap& map = mapFor(identity);
    auto found = map.find(identity);
    return found == map.end() ? 0 : static_cast<int32>(found->second.size());
}

} // namespace Quelmarsh
