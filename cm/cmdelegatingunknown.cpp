#include "cm/cmdelegatingunknown.h"

#include "cm/cminstanceowner.h"

namespace Quelmarsh
{

namespace
{

// The pointer an object answers for FUnknown, which is the same for all its faces.
const void* identityOf(FUnknown* unknown)
{
    void* identity = nullptr;
    if (unknown->queryInterface(FUnknown::iid, &identity) != kResultOk || !identity) return unknown;
    static_cast<FUnknown*>(identity)->release();
    return identity;
}

} // namespace

MetaClass CmDelegatingUnknown::metaClassRecord("CmDelegatingUnknown", &createCmObject<CmDelegatingUnknown>,
                                               nullptr, &CmObject::metaClassRecord);

CmDelegatingUnknown::CmDelegatingUnknown(FUnknown* inner, CmInstanceOwner* owner) : inner(inner), owner(owner)
{
    if (inner) inner->addRef();
}

CmDelegatingUnknown::~CmDelegatingUnknown()
{
    if (inner) inner->release();
    if (owner) owner->instanceEnded(this);
}

tresult CmDelegatingUnknown::queryInterface(const FUID& interfaceId, void** object)
{
    if (inner) return inner->queryInterface(interfaceId, object);
    *object = nullptr;
    return kNoInterface;
}

bool CmDelegatingUnknown::isEqual(const CmObject* other) const
{
    if (other == this) return true;
    if (!other || !other->isTypeOf("CmDelegatingUnknown", true)) return false;
    FUnknown* otherInner = static_cast<const CmDelegatingUnknown*>(other)->inner;
    return inner && otherInner && identityOf(inner) == identityOf(otherInner);
}

bool CmDelegatingUnknown::store(FArchive*)
{
    return false;
}

bool CmDelegatingUnknown::restore(FArchive*)
{
    return false;
}

} // namespace Quelmarsh
