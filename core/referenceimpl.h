#pragma once

#include "core/ireference.h"

#include <atomic>

namespace Quelmarsh::Core
{

// Atomic count starting at 1 for any interface derived from IReference. The last
// release runs finalRelease, marks the count and deletes the object.
template <class Interface = IReference>
class ReferenceImpl : public Interface
{
public:
    ReferenceImpl() = default;
    ReferenceImpl(const ReferenceImpl&) = delete;
    ReferenceImpl& operator=(const ReferenceImpl&) = delete;

    int32 addRef() override
    {
        const int32 count = refCount.fetch_add(1) + 1;
        return count >= 2 ? count : 0;
    }

    int32 release() override
    {
        const int32 count = refCount.fetch_sub(1) - 1;
        if (count == 0)
        {
            finalRelease();
            refCount.store(kDeleting);
            delete this;
        }
        return count;
    }

    int32 referenceCount() const { return refCount.load(); }

protected:
    // Last words of an object whose last reference went; runs before deletion.
    virtual void finalRelease() {}

    // Takes over the source's count and marks the source as deleted, for value moves that
    // carry the count along.
    void takeCountOf(ReferenceImpl& source)
    {
        if (&source != this) refCount.store(source.refCount.exchange(kDeleting));
    }

private:
    // Marks an object being deleted, so that a late addRef shows up in a debugger.
    static constexpr int32 kDeleting = -1000;
    std::atomic<int32> refCount{1};
};

} // namespace Quelmarsh::Core
