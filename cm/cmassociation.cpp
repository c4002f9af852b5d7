/*
 * Pairs a key with a value and lets the key answer for the pair when it is compared, tested for
 * equality or hashed. The pointers reach an association in three ways: given by the holder, cloned
 * from another association, or read from an archive or attributes. The flag holdsClones tells the
 * second way from the others, and assignment is the one place that acts on it.
 */
#include "cm/cmassociation.h"
#include "framework/streams/archives/fattributes.h"

#include "framework/streams/farchive.h"

namespace Quelmarsh
{

MetaClass CmAssociation::metaClassRecord("CmAssociation", &createCmObject<CmAssociation>, nullptr,
                                         &CmObject::metaClassRecord);

namespace
{

CmObject* cloneOf(const CmObject* object)
{
    return object ? object->clone() : nullptr;
}

void releaseIfAny(CmObject* object)
{
    if (object) object->release();
}

} // namespace

CmAssociation::CmAssociation(const CmAssociation& other) : CmObject(other)
{
    takeClonesOf(other);
}

CmAssociation& CmAssociation::operator=(const CmAssociation& other)
{
    if (&other == this) return *this;
    CmObject* oldKey = key;
    CmObject* oldValue = value;
    // Saved before takeClonesOf, which sets the flag to true whatever it was. The old pair is
    // released only after cloning, since the other association's objects might depend on it.
    bool releaseOld = holdsClones;
    takeClonesOf(other);
    if (releaseOld)
    {
        releaseIfAny(oldKey);
        releaseIfAny(oldValue);
    }
    return *this;
}

void CmAssociation::takeClonesOf(const CmAssociation& other)
{
    key = cloneOf(other.key);
    value = cloneOf(other.value);
    holdsClones = true;
}

bool CmAssociation::isEqual(const CmObject* other) const
{
    // The type test makes the cast below valid. The other key may still be null and is passed on
    // to this key's isEqual.
    if (!key || !other || !other->isTypeOf("CmAssociation", true)) return false;
    return key->isEqual(static_cast<const CmAssociation*>(other)->key);
}

int32 CmAssociation::compare(const CmObject* other) const
{
    if (!key || !other || !other->isTypeOf("CmAssociation", true)) return -1;
    return key->compare(static_cast<const CmAssociation*>(other)->key);
}

int32 CmAssociation::hash(uint32 bucketCount) const
{
    // The key gets the bucket count unchanged, so an association falls into the same bucket as its
    // bare key.
    return key ? key->hash(bucketCount) : CmObject::hash(bucketCount);
}

bool CmAssociation::store(FArchive* archive)
{
    if (!archive) return false;
    return archive->writeObjectAs(key, true) && archive->writeObjectAs(value, true);
}

bool CmAssociation::restore(FArchive* archive)
{
    if (!archive) return false;
    key = archive->readObjectAs("CmObject", 1);
    // Read even when the key came back null.
    value = archive->readObjectAs("CmObject", 1);
    // The references now belong to the holder, so a later assignment must not release them.
    holdsClones = false;
    return key && value;
}

bool CmAssociation::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->setObject("Key", key, FAttributes::kBorrowed);
    attributes->setObject("Obj", value, FAttributes::kBorrowed);
    return true;
}

bool CmAssociation::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    // Absent entries are no failure here, unlike in restore, which needs both.
    key = attributes->getObject("Key");
    value = attributes->getObject("Obj");
    holdsClones = false;
    return true;
}

} // namespace Quelmarsh
