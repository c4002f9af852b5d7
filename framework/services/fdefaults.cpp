/*
 * Keeps a group's name, version and values, the last in an array that may be null when the group
 * is empty. Setters and lookups pass that array to AttributeSlot; this class adds what callers
 * see, such as false or null for a missing key and narrowing to 32 bits. Storing and restoring
 * carry name, version and values through an attribute list, which is how FDefaultPool saves its
 * groups.
 */
#include "framework/services/fdefaults.h"

#include "cm/cmorderedarray.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"

#include <strings.h>

namespace Quelmarsh
{

MetaClass FDefaults::metaClassRecord("FDefaults", &createCmObject<FDefaults>, nullptr,
                                     &CmObject::metaClassRecord);

// A null name becomes the empty one, which FDefaultPool does not accept when restoring.
FDefaults::FDefaults(const char8* groupName, int32 version) : version(version)
{
    name.assign(groupName ? groupName : "");
}

// Values are cloned, so unlike the groups of a copied pool the two sides change independently.
// Values flagged kNotCloned stay behind.
FDefaults::FDefaults(const FDefaults& other) : CmObject(), version(other.version)
{
    name.assign(other.getName());
    if (!other.values) return;
    for (int32 i = 0; i < other.values->getCount(); ++i)
    {
        auto* value = static_cast<FStringIDAttribute*>(other.values->at(i));
        if (value->getFlags() & FAttributeValue::kNotCloned) continue;
        // The array is made at the first value worth copying, so a copy that takes none keeps a
        // null array.
        if (!values)
        {
            values = new CmOrderedArray(0, -1);
            // The array has to own the clones, as nothing else holds them.
            values->setOwnership(CmContainer::kOwned);
        }
        values->add(value->clone());
    }
}

FDefaults::~FDefaults()
{
    AttributeSlot::release(values);
}

const char8* FDefaults::getName() const
{
    // An empty name is answered without text8, which needs the cast because it is not const.
    return name.isEmpty() ? "" : const_cast<String&>(name).text8();
}

bool FDefaults::isEqual(const CmObject* other) const
{
    return other && other->isTypeOf("FDefaults", true) && compare(other) == 0;
}

// Only names count, and case does not: "View" and "view" compare as 0 whatever their versions or
// values, though the pool's map keeps them apart.
int32 FDefaults::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf("FDefaults", true)) return 1;
    return ::strcasecmp(getName(), static_cast<const FDefaults*>(other)->getName());
}

bool FDefaults::storeAttributes(FAttributes* attributes)
{
    if (!attributes) return false;
    attributes->setText8("Group", getName());
    // Version 0 is not written, so a stored list without "Version" stands for 0.
    if (version != 0) attributes->setInt("Version", version);
    attributes->storeAdditionalAttributes(values, "Values");
    return true;
}

bool FDefaults::restoreAttributes(FAttributes* attributes)
{
    if (!attributes) return true;
    String stored;
    if (attributes->getString("Group", stored))
    {
        // The name is kept as 8-bit text, so a wide string is converted before text8 reads it.
        if (stored.isWideString()) stored.toMultiByte();
        name.assign(stored.isEmpty() ? "" : stored.text8());
    }
    attributes->getInt32("Version", version);
    attributes->restoreAdditionalAttributes(values, "Values");
    return true;
}

bool FDefaults::setInt64(const char8* key, int64 value)
{
    return AttributeSlot::setInt(values, key, value);
}

bool FDefaults::setFloat(const char8* key, double value)
{
    return AttributeSlot::setFloat(values, key, value);
}

bool FDefaults::setString8(const char8* key, const char8* text)
{
    return AttributeSlot::setString8(values, key, text, false);
}

bool FDefaults::setString16(const char8* key, const char16* text)
{
    return AttributeSlot::setString16(values, key, text, false);
}

// A missing key and a stored 0 look the same here; the overload returning bool tells them apart.
int64 FDefaults::getInt64(const char8* key) const
{
    int64 value = 0;
    getInt64(key, value);
    return value;
}

double FDefaults::getFloat(const char8* key) const
{
    double value = 0;
    getFloat(key, value);
    return value;
}

bool FDefaults::getInt(const char8* key, int32& value) const
{
    int64 wide = 0;
    if (!getInt64(key, wide)) return false;
    // Keeps the low 32 bits: a stored 4294967301 reads as 5. On a missing key value is left
    // untouched.
    value = int32(wide);
    return true;
}

bool FDefaults::getInt64(const char8* key, int64& value) const
{
    FStringIDAttribute* found = AttributeSlot::find(values, key);
    if (!found) return false;
    value = found->getInt64();
    return true;
}

bool FDefaults::getFloat(const char8* key, double& value) const
{
    FStringIDAttribute* found = AttributeSlot::find(values, key);
    if (!found) return false;
    value = found->getFloat();
    return true;
}

const char8* FDefaults::getString8(const char8* key) const
{
    FStringIDAttribute* found = AttributeSlot::find(values, key);
    return found ? found->getString8() : nullptr;
}

const char16* FDefaults::getString16(const char8* key) const
{
    return AttributeSlot::getString16(values, key);
}

bool FDefaults::setObject(const char8* key, CmObject* object)
{
    return AttributeSlot::setObject(values, key, object, AttributeSlot::kAdopt);
}

bool FDefaults::setInterface(const char8* key, FUnknown* unknown)
{
    // Null takes the same path as in setObject, so both setters treat it alike.
    if (!unknown) return AttributeSlot::setObject(values, key, nullptr, AttributeSlot::kAdopt);
    return AttributeSlot::setInterface(values, key, unknown, AttributeSlot::kAdopt);
}

// An object of another type than className answers null, just as a missing key does; a null
// className accepts any object.
CmObject* FDefaults::getList(const char8* key, const char8* className) const
{
    CmObject* object = FAttributes::objectOf(AttributeSlot::find(values, key));
    if (object && className && !object->isTypeOf(className, true)) return nullptr;
    return object;
}

FUnknown* FDefaults::getInterface(const char8* key) const
{
    FStringIDAttribute* found = AttributeSlot::find(values, key);
    if (!found) return nullptr;
    if (FUnknown* unknown = found->getInterface()) return unknown;
    // A value held as an object is still reachable as an interface, through its FObject base.
    CmObject* object = found->getObject();
    return object ? static_cast<FUnknown*>(static_cast<FObject*>(object)) : nullptr;
}

bool FDefaults::isEmpty() const
{
    return !values || values->getCount() == 0;
}

} // namespace Quelmarsh
