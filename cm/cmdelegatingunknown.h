#pragma once

#include "cm/cmobject.h"

namespace Quelmarsh
{

class CmInstanceOwner;

// Makes a foreign interface object usable where a Cm object is expected: it holds one
// reference to the object and answers every interface query with the object's own
// answer (an empty wrapper answers none). Its own life is counted apart from the
// object's; when it ends it releases the object and then tells its owner, if any.
// Two wrappers are equal when they wrap the same object (by FUnknown identity),
// whoever their owners are. A wrapper cannot be cloned. Until the attribute list's
// binary form exists, a wrapper has no archive form: store and restore refuse.
class CmDelegatingUnknown : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(CmDelegatingUnknown, CmObject)

    // Adds a reference to the inner object; the owner is not counted.
    explicit CmDelegatingUnknown(FUnknown* inner = nullptr, CmInstanceOwner* owner = nullptr);
    ~CmDelegatingUnknown() override;

    tresult queryInterface(const FUID& interfaceId, void** object) override;

    bool isEqual(const CmObject* other) const override;
    bool store(FArchive* archive) override;
    bool restore(FArchive* archive) override;
    CmObject* clone() const override { return nullptr; }

    // No reference added.
    FUnknown* getInner() const { return inner; }
    CmInstanceOwner* getOwner() const { return owner; }

private:
    FUnknown* inner;
    CmInstanceOwner* owner;
};

} // namespace Quelmarsh
