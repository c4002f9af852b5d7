/*
 * Puts a key, a name or a number, in front of an inherited attribute value. Equality and order
 * look at the key alone, so a search key needs no value. Storing writes the key first and the
 * value second, and restoring must read them in the same order.
 */
#include "framework/services/fidattribute.h"

#include "base/fstring.h"
#include "cm/cmstringstream.h"
#include "framework/streams/farchive.h"
#include "framework/streams/fstream.h"

#include <cstdlib>
#include <cstring>

namespace Quelmarsh
{

MetaClass FStringIDAttribute::metaClassRecord("FStringIDAttribute", &createCmObject<FStringIDAttribute>,
                                              nullptr, &FAttributeValue::metaClassRecord);
MetaClass FIntIDAttribute::metaClassRecord("FIntIDAttribute", &createCmObject<FIntIDAttribute>, nullptr,
                                           &FAttributeValue::metaClassRecord);

namespace
{

// Moves the creation bits to their places in the lasting flags: 1 becomes 0x40, 2 becomes 0x80 and
// 8 becomes 0x800. The 0xFF mask drops 4, which would land on 0x100. Creation flags 13 (1 + 4 + 8)
// thus give 0x840.
uint16 lastingFlagsOf(int32 creationFlags)
{
    return uint16(((creationFlags * 64) & 0xFF) |
                  ((creationFlags & FStringIDAttribute::kCreateFullObject) * 256));
}

char8* copyOf(const char8* text)
{
    return text ? strdup(text) : nullptr;
}

} // namespace

// A search key skips the copy, so the caller's text must outlive it. The cast only fits the text
// to the field; ownsName keeps the destructor and setName from freeing it.
FStringIDAttribute::FStringIDAttribute(const char8* name, int32 creationFlags, bool searchKey)
    : FAttributeValue(lastingFlagsOf(creationFlags)),
      name(searchKey ? const_cast<char8*>(name) : copyOf(name)), ownsName(!searchKey)
{
}

// ownsName keeps its default of true, so even the copy of a search key has a name of its own.
FStringIDAttribute::FStringIDAttribute(const FStringIDAttribute& other)
    : FAttributeValue(other), name(copyOf(other.name))
{
}

FStringIDAttribute::~FStringIDAttribute()
{
    if (ownsName) std::free(name);
}

bool FStringIDAttribute::isEqual(const CmObject* other) const
{
    if (!other || !other->isTypeOf("FStringIDAttribute", true)) return false;
    return std::strcmp(getName(), static_cast<const FStringIDAttribute*>(other)->getName()) == 0;
}

int32 FStringIDAttribute::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf("FStringIDAttribute", true)) return CmObject::compare(other);
    int result = std::strcmp(getName(), static_cast<const FStringIDAttribute*>(other)->getName());
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

bool FStringIDAttribute::store(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    return stream && writeCString(*stream, getName()) && FAttributeValue::store(archive);
}

bool FStringIDAttribute::restore(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    String text;
    if (!stream || !readString(text, *stream)) return false;
    // A UTF-16 name becomes 8-bit text in the process's code page.
    if (text.isWideString() && !text.toMultiByte(0)) return false;
    // The name changes before the value is read, so a failing value leaves the new name in place.
    setName(text.text8());
    return FAttributeValue::restore(archive);
}

void FStringIDAttribute::setName(const char8* text)
{
    // Copied before the old name is freed, because text may point into that very name.
    char8* copy = copyOf(text);
    if (ownsName) std::free(name);
    name = copy;
    ownsName = true;
}

bool FIntIDAttribute::isEqual(const CmObject* other) const
{
    return other && other->isTypeOf("FIntIDAttribute", true) &&
           static_cast<const FIntIDAttribute*>(other)->id == id;
}

int32 FIntIDAttribute::compare(const CmObject* other) const
{
    if (!other || !other->isTypeOf("FIntIDAttribute", true)) return CmObject::compare(other);
    uint32 otherId = static_cast<const FIntIDAttribute*>(other)->id;
    // Compared rather than subtracted: 0xFFFFFFFF against 1 gives 1, while their difference read
    // as int32 would be -2.
    return id > otherId ? 1 : id < otherId ? -1 : 0;
}

bool FIntIDAttribute::store(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    return stream && stream->writeInt32u(id) && FAttributeValue::store(archive);
}

bool FIntIDAttribute::restore(FArchive* archive)
{
    FStream* stream = archive ? archive->getStream() : nullptr;
    return stream && stream->readInt32u(id) && FAttributeValue::restore(archive);
}

} // namespace Quelmarsh
