#pragma once

#include "base/funknown.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

// Reference counting of the media objects that offer one interface: the count starts
// at 1 and moves atomically; when the last reference goes, onFinalRelease runs once,
// the count reads -1000 while the object is deleted. queryInterface answers the
// interface's id and the FUnknown id with the interface (reference added), a null
// out pointer with 2 and any other id with -1.
template <class Interface>
class CountedInterface : public Interface
{
public:
    CountedInterface() = default;
    CountedInterface(const CountedInterface&) = delete;
    CountedInterface& operator=(const CountedInterface&) = delete;

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (!object) return kInvalidArgument;
        if (interfaceId == Interface::iid || interfaceId == FUnknown::iid)
        {
            addRef();
            *object = static_cast<Interface*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }

    uint32 addRef() override
    {
        return static_cast<uint32>(refCount.fetch_add(1, std::memory_order_relaxed) + 1);
    }

    uint32 release() override
    {
        const int32 count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
        {
            onFinalRelease();
            refCount.store(kDeleting, std::memory_order_relaxed);
            delete this;
        }
        return static_cast<uint32>(count);
    }

    int32 referenceCount() const { return refCount.load(std::memory_order_relaxed); }

    static constexpr int32 kDeleting = -1000;

protected:
    virtual ~CountedInterface() = default;
    // Last words before deletion; nothing by default.
    virtual void onFinalRelease() {}

private:
    std::atomic<int32> refCount{1};
};

} // namespace Quelmarsh::QmMedia
