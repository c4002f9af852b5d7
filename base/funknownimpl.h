#pragma once

#include "base/funknown.h"

#include <atomic>

namespace Quelmarsh::FUnknownImpl
{

// Reference counting and interface lookup for a class that implements the listed
// interfaces directly. The count starts at 1 and changes atomically; the last release
// calls onFinalRelease once, marks the count kDeleting and deletes the object.
// queryInterface answers the id of each listed interface with that view and the id of
// FUnknown with the first one, a reference added and 0; a null out-pointer with 2;
// any other id with a null result and -1. Subclasses that offer more views extend
// findInterface.
template <class FirstInterface, class... OtherInterfaces>
class ImplementsImpl : public FirstInterface, public OtherInterfaces...
{
public:
    static constexpr int32 kDeleting = -1000;

    ImplementsImpl() = default;
    ImplementsImpl(const ImplementsImpl&) = delete;
    ImplementsImpl& operator=(const ImplementsImpl&) = delete;

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (!object) return kInvalidArgument;
        *object = findInterface(interfaceId);
        if (!*object) return kNoInterface;
        addRef();
        return kResultOk;
    }

    uint32 addRef() override { return static_cast<uint32>(refCount.fetch_add(1) + 1); }

    uint32 release() override
    {
        const int32 count = refCount.fetch_sub(1) - 1;
        if (count == 0)
        {
            onFinalRelease();
            refCount.store(kDeleting);
            delete this;
        }
        return static_cast<uint32>(count);
    }

    int32 referenceCount() const { return refCount.load(); }

protected:
    virtual ~ImplementsImpl() = default;

    // Runs once when the last reference goes, before the object is deleted.
    virtual void onFinalRelease() {}

    // The view for the id without a reference added, or null.
    virtual void* findInterface(const FUID& interfaceId)
    {
        void* view = nullptr;
        if (interfaceId == FirstInterface::iid) return static_cast<FirstInterface*>(this);
        static_cast<void>(
            ((interfaceId == OtherInterfaces::iid && (view = static_cast<OtherInterfaces*>(this))) || ...));
        if (!view && interfaceId == FUnknown::iid) view = primaryUnknown();
        return view;
    }

    // The FUnknown of the first listed interface.
    FUnknown* primaryUnknown() { return static_cast<FirstInterface*>(this); }

private:
    std::atomic<int32> refCount{1};
};

} // namespace Quelmarsh::FUnknownImpl
