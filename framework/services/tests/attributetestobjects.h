#pragma once

#include "base/icopyable.h"
#include "cm/cmstring.h"

namespace Quelmarsh::AttributeTest
{

// A Cm object that counts its live instances and keeps a tag through clone.
class Counted : public CmObject
{
public:
    QM_DECLARE_CLASS(Counted, CmObject)

    explicit Counted(int tag = 0) : tag(tag) { ++alive; }
    ~Counted() override { --alive; }
    Counted* clone() const override { return new Counted(tag); }

    int tag;
    static inline int alive = 0;
};

// A string that counts its live instances; archives create it by name.
class CountedString : public CmString
{
public:
    QM_DECLARE_CM_CLASS(CountedString, CmString)

    CountedString() { ++alive; }
    ~CountedString() override { --alive; }

    static inline int alive = 0;
};

// A foreign object, optionally copyable, that counts references and copies.
class Foreign final : public ICopyable
{
public:
    explicit Foreign(bool copyable = true) : copyable(copyable) {}

    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (interfaceId == FUnknown::iid || (copyable && interfaceId == ICopyable::iid))
        {
            addRef();
            *object = static_cast<ICopyable*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return uint32(++references); }
    uint32 release() override
    {
        int left = --references;
        if (left == 0 && onHeap) delete this;
        return uint32(left);
    }
    FUnknown* copy() override
    {
        auto* made = new Foreign(copyable);
        made->onHeap = true;
        ++copies;
        return made;
    }

    bool copyable;
    bool onHeap = false;
    int references = 1;
    int copies = 0;
};

} // namespace Quelmarsh::AttributeTest
