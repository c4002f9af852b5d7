/*
 * Finds, sets and removes named values in the sorted array that a slot points to. Lookups build a
 * temporary key attribute and let the array search with it, and they answer -1 or null for a null
 * slot, a null name or an unknown name. Setters go through entryFor, which makes the array and the
 * attribute when needed, and then hand the value to that attribute. A null object or interface
 * goes to remove instead.
 */
#include "framework/services/attributeslot.h"

#include "cm/cmorderedarray.h"
#include "framework/services/fidattribute.h"

namespace Quelmarsh::AttributeSlot
{

namespace
{

// The attribute a setter writes to: a new one at its sorted place, or the existing one.
FStringIDAttribute* entryFor(Slot& slot, const char8* name, int32 creationFlags)
{
    // kCreateAppend skips the lookup, so a slot can hold several attributes of the same name.
    if (!(creationFlags & FStringIDAttribute::kCreateAppend))
        if (FStringIDAttribute* existing = find(slot, name)) return existing;
    if (!slot)
    {
        slot = new CmOrderedArray(0, -1);
        slot->setOwnership(CmContainer::kOwned);
    }
    auto* attribute = new FStringIDAttribute(name, creationFlags);
    slot->add(attribute);
    return attribute;
}

// Maps how the caller gives an object to the flag the value keeps: kAdopt takes over the existing
// reference, kRetain makes the value add one, and other kinds store a plain pointer with no
// reference to release.
uint16 ownershipOf(int32 kind)
{
    switch (kind)
    {
    case kAdopt:
        return FAttributeValue::kOwned;
    case kRetain:
        return FAttributeValue::kCounted;
    default:
        return 0;
    }
}

} // namespace

int32 indexOf(const Slot& slot, const char8* name)
{
    if (!slot || !name) return -1;
    FStringIDAttribute key(name, 0, true);
    return slot->findIndex(&key);
}

FStringIDAttribute* find(const Slot& slot, const char8* name)
{
    int32 index = indexOf(slot, name);
    return index < 0 ? nullptr : static_cast<FStringIDAttribute*>(slot->at(index));
}

bool setInt(Slot& slot, const char8* name, int64 value, int32 creationFlags)
{
    entryFor(slot, name, creationFlags)->setInt(value);
    return true;
}

bool setFloat(Slot& slot, const char8* name, double value, int32 creationFlags)
{
    entryFor(slot, name, creationFlags)->setFloat(value);
    return true;
}

bool setString8(Slot& slot, const char8* name, const char8* text, bool lent, int32 creationFlags)
{
    entryFor(slot, name, creationFlags)->setString8(text, lent);
    return true;
}

bool setString16(Slot& slot, const char8* name, const char16* text, bool lent, int32 creationFlags)
{
    entryFor(slot, name, creationFlags)->setString16(text, lent);
    return true;
}

bool setPointer(Slot& slot, const char8* name, void* pointer, int32 creationFlags)
{
    entryFor(slot, name, creationFlags | FStringIDAttribute::kCreateTransient)->setPointer(pointer);
    return true;
}

bool setObject(Slot& slot, const char8* name, CmObject* object, int32 kind, int32 creationFlags)
{
    if (!object)
    {
        remove(slot, name);
        return true;
    }
    entryFor(slot, name, creationFlags)->setObject(object, ownershipOf(kind));
    return true;
}

bool setInterface(Slot& slot, const char8* name, FUnknown* unknown, int32 kind, int32 creationFlags)
{
    if (!unknown)
    {
        remove(slot, name);
        return true;
    }
    entryFor(slot, name, creationFlags)->setInterface(unknown, ownershipOf(kind));
    return true;
}

const char16* getString16(const Slot& slot, const char8* name)
{
    FStringIDAttribute* attribute = find(slot, name);
    return attribute ? attribute->getString16() : nullptr;
}

bool remove(Slot& slot, const char8* name)
{
    int32 index = indexOf(slot, name);
    // The index test comes first because a null slot gives -1 and must not be dereferenced.
    // Removing the last attribute leaves an empty array in the slot.
    return index >= 0 && slot->removeAt(index);
}

void release(Slot& slot)
{
    if (slot) slot->release();
    slot = nullptr;
}

} // namespace Quelmarsh::AttributeSlot
