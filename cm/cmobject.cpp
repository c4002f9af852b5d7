/*
 * Supplies what a Cm class gets when it overrides nothing: order and hash by address, archives
 * that succeed without touching data, attribute lists that report failure. A change enters through
 * update, which resolves the sender to a CmObject and hands it to updateFromObject, empty here.
 */
#include "cm/cmobject.h"

#include <cstdint>

namespace Quelmarsh
{

MetaClass CmObject::metaClassRecord("CmObject", &createCmObject<CmObject>);

void CmObject::update(FUnknown* changedUnknown, int32 message)
{
    if (!changedUnknown) return;
    void* object = nullptr;
    if (changedUnknown->queryInterface(FObject::iid(), &object) != kResultOk || !object) return;
    // The void pointer is taken as IDependent first; casting it straight to FObject would skip the
    // base-class pointer adjustment.
    auto* changed = static_cast<FObject*>(static_cast<IDependent*>(object));
    // The query's reference was the last one: the object is gone.
    if (changed->release() == 0) return;
    if (changed->isTypeOf("CmObject", true)) updateFromObject(static_cast<CmObject*>(changed), message);
}

int32 CmObject::compare(const CmObject* other) const
{
    if (other == this) return 0;
    return reinterpret_cast<std::uintptr_t>(this) > reinterpret_cast<std::uintptr_t>(other) ? 1 : -1;
}

int32 CmObject::hash(uint32 bucketCount) const
{
    if (bucketCount == 0) return 0;
    // The low four bits vary little between aligned objects, so they are dropped: address 0x1230
    // gives 291, bucket 1 of 10.
    return static_cast<int32>((reinterpret_cast<std::uintptr_t>(this) >> 4) % bucketCount);
}

void CmObject::updateFromObject(CmObject*, int32) {}

bool CmObject::restore(FArchive*)
{
    return true;
}

bool CmObject::store(FArchive*)
{
    return true;
}

bool CmObject::storeAttributes(FAttributes*)
{
    return false;
}

bool CmObject::restoreAttributes(FAttributes*)
{
    return false;
}

int32 CmObject::notify(FMessage*)
{
    return 0;
}

CmObject* CmObject::clone() const
{
    return new CmObject;
}

} // namespace Quelmarsh
