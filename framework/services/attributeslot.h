#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class CmObject;
class CmOrderedArray;
class FStringIDAttribute;
class FUnknown;

// The by-name operations on an attribute-list slot: a pointer to an ordered array of
// FStringIDAttribute, sorted by name (byte order, case-sensitive), null while empty.
// The array owns its attributes; a setter makes it on first use. Setters take
// FStringIDAttribute creation flags: with kCreateAppend, or when no attribute has
// the name, a new attribute goes in at its sorted place; otherwise the existing one's
// value is replaced, keeping its place and its lasting flags. Every setter answers true.
// A slot is used by one thread at a time.
namespace AttributeSlot
{

using Slot = CmOrderedArray*;

// How a list holds an object it is given.
enum ObjectKind : int32
{
    kUncounted = 0,
    // Adopts the caller's reference.
    kAdopt = 1,
    // Takes a reference of its own.
    kRetain = 2,
};

FStringIDAttribute* find(const Slot& slot, const char8* name);
// -1 when absent.
int32 indexOf(const Slot& slot, const char8* name);

bool setInt(Slot& slot, const char8* name, int64 value, int32 creationFlags = 0);
bool setFloat(Slot& slot, const char8* name, double value, int32 creationFlags = 0);
bool setString8(Slot& slot, const char8* name, const char8* text, bool lent, int32 creationFlags = 0);
bool setString16(Slot& slot, const char8* name, const char16* text, bool lent, int32 creationFlags = 0);
// Raw pointers are transient: never stored with the list.
bool setPointer(Slot& slot, const char8* name, void* pointer, int32 creationFlags = 0);
// A null object removes the attribute of the name.
bool setObject(Slot& slot, const char8* name, CmObject* object, int32 kind, int32 creationFlags = 0);
bool setInterface(Slot& slot, const char8* name, FUnknown* unknown, int32 kind, int32 creationFlags = 0);

// UTF-16 text of the attribute (converted as the value's getter does), or null.
const char16* getString16(const Slot& slot, const char8* name);
// False when there was no attribute of the name.
bool remove(Slot& slot, const char8* name);
// Releases the array and its attributes; the slot is null afterwards.
void release(Slot& slot);

} // namespace AttributeSlot

} // namespace Quelmarsh
