#pragma once

#include "base/flock.h"
#include "base/fobject.h"
#include "base/iupdatehandler.h"
#include "base/iupdatemanager.h"

#include <array>
#include <deque>
#include <unordered_map>
#include <vector>

namespace Quelmarsh
{

// The process-wide hub between objects and the dependents that follow their
// changes. Messages are delivered at once on the calling thread (triggerUpdates)
// or queued and delivered later (deferUpdates, drained by triggerDeferredUpdates).
// The tables hold no references: an object cancels its queued messages and a
// dependent removes itself before it is destroyed.
class UpdateHandler : public FObject, public IUpdateHandler, public IUpdateManager
{
public:
    QM_DECLARE_CLASS(UpdateHandler, FObject)

    // The process-wide hub, created on first request unless the process shuts down.
    static UpdateHandler* instance(bool create = true);

    UpdateHandler();
    ~UpdateHandler() override;
    UpdateHandler(const UpdateHandler&) = delete;
    UpdateHandler& operator=(const UpdateHandler&) = delete;

    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return FObject::addRef(); }
    uint32 release() override { return FObject::release(); }

    using FObject::addDependent;
    using FObject::removeDependent;

    tresult addDependent(FUnknown* object, IDependent* dependent) override;
    tresult removeDependent(FUnknown* object, IDependent* dependent) override;
    tresult triggerUpdates(FUnknown* object, int32 message) override;
    tresult deferUpdates(FUnknown* object, int32 message) override;
    tresult cancelUpdates(FUnknown* object) override;
    tresult triggerDeferredUpdates(FUnknown* object = nullptr) override;

    // Dependents of the object, or of all objects for null.
    int32 countDependents(FUnknown* object = nullptr);

    // A delivery calls at most this many dependents of one object.
    static constexpr uint32 kMaxDependentsCalled = 10240;

private:
    using DependentList = std::vector<IDependent*>;
    using DependentMap = std::unordered_map<FUnknown*, DependentList>;

    struct QueuedMessage
    {
        FUnknown* identity;
        int32 message;
    };

    // A delivery under way; removeDependent blanks entries of its snapshot.
    struct Delivery
    {
        FUnknown* identity;
        IDependent** snapshot;
        uint32 count;
    };

    class DeliveryRecord;
    class PutAside;

    DependentMap& mapFor(FUnknown* identity);
    void dropQueuedMessages(FUnknown* identity);
    bool isDeliveryUnderWay(FUnknown* identity) const;
    tresult deliver(FUnknown* identity, int32 message);

    Base::Thread::FLock guard{"FLock"};
    std::array<DependentMap, 256> dependents;
    std::deque<QueuedMessage> queue;
    std::vector<Delivery*> deliveries;
};

} // namespace Quelmarsh
