/*
 * Manages the life cycle of a tagged value, a type word with an owner bit beside a payload.
 * Assignments and value setters run clear first, so what the variant owned is given back before it
 * is replaced. The plain text setters borrow a pointer, the adopt functions take over a heap
 * block, and copying duplicates a text or adds a reference.
 */
#include "base/fvariant.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace Quelmarsh
{

namespace
{

template <class Char>
Char* duplicateText(const Char* text)
{
    // The terminator is counted too: three 16-bit characters take 4 units, or 8 bytes.
    size_t count = std::char_traits<Char>::length(text) + 1;
    auto* copy = static_cast<Char*>(std::malloc(count * sizeof(Char)));
    if (copy) std::memcpy(copy, text, count * sizeof(Char));
    return copy;
}

} // namespace

FVariant::FVariant(const FVariant& other)
{
    copyFrom(other);
}

// The source is left empty, so its destructor does not free the payload that moved here.
FVariant::FVariant(FVariant&& other) noexcept
    : type(std::exchange(other.type, kEmpty)), value(std::exchange(other.value, {0}))
{
}

FVariant& FVariant::operator=(const FVariant& other)
{
    // On self-assignment clear would free the text before it could be copied.
    if (this != &other)
    {
        clear();
        copyFrom(other);
    }
    return *this;
}

FVariant& FVariant::operator=(FVariant&& other) noexcept
{
    if (this != &other)
    {
        clear();
        type = std::exchange(other.type, kEmpty);
        value = std::exchange(other.value, {0});
    }
    return *this;
}

void FVariant::copyFrom(const FVariant& other)
{
    // Overwrites without freeing, so callers must start from a new or cleared variant.
    type = other.type;
    value = other.value;
    // A copy never shares ownership: texts are duplicated, objects get a reference.
    if ((type & kString8) && value.string8)
    {
        value.string8 = duplicateText(value.string8);
        // If the duplicate cannot be allocated, the copy becomes empty instead of pointing at the
        // other's text.
        type = value.string8 ? static_cast<uint16>(type | kOwner) : static_cast<uint16>(kEmpty);
    }
    else if ((type & kString16) && value.string16)
    {
        value.string16 = duplicateText(value.string16);
        type = value.string16 ? static_cast<uint16>(type | kOwner) : static_cast<uint16>(kEmpty);
    }
    else if ((type & kObject) && value.object)
    {
        value.object->addRef();
        type = static_cast<uint16>(type | kOwner);
    }
}

void FVariant::clear()
{
    if (type & kOwner)
    {
        // Both text pointers share the union's storage, so freeing through string8 covers wide
        // text as well.
        if (type & (kString8 | kString16))
            std::free(const_cast<void*>(static_cast<const void*>(value.string8)));
        else if ((type & kObject) && value.object)
            value.object->release();
    }
    type = kEmpty;
    value.intValue = 0;
}

void FVariant::setInt(int64 newValue)
{
    clear();
    type = kInteger;
    value.intValue = newValue;
}

void FVariant::setFloat(double newValue)
{
    clear();
    type = kFloat;
    value.floatValue = newValue;
}

void FVariant::setString8(const char8* text)
{
    clear();
    type = kString8;
    value.string8 = text;
}

void FVariant::setString16(const char16* text)
{
    clear();
    type = kString16;
    value.string16 = text;
}

void FVariant::setObject(FUnknown* object, bool owner)
{
    clear();
    // No reference is added: with owner set the caller hands over one it holds, otherwise it must
    // keep the object alive.
    type = static_cast<uint16>(owner ? kObject | kOwner : kObject);
    value.object = object;
}

void FVariant::adoptString8(char8* text)
{
    clear();
    type = kString8 | kOwner;
    value.string8 = text;
}

void FVariant::adoptString16(char16* text)
{
    clear();
    type = kString16 | kOwner;
    value.string16 = text;
}

void FVariant::setOwner(bool owner)
{
    // Only the flag changes: an owned narrow text goes from 20 to 4, and clear then no longer
    // frees it.
    type = owner ? static_cast<uint16>(type | kOwner) : static_cast<uint16>(type & ~kOwner);
}

} // namespace Quelmarsh
