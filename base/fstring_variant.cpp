/*
 * Moves string contents into and out of variants, attribute lists and length-prefixed byte
 * buffers. Variants keep the width of the text, while the length-prefixed form is narrow. The
 * attribute functions go through a temporary variant and so share fromVariant and toVariant with
 * the direct conversions.
 */
#include "base/fstring.h"

#include "base/fstring_internal.h"
#include "base/fvariant.h"
#include "base/istring.h"
#include "framework/streams/iattributes.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

using namespace StringDetail;

String::String(const FVariant& variant)
{
    isWide = 1;
    fromVariant(variant);
}

bool String::fromVariant(const FVariant& variant)
{
    switch (variant.getKind())
    {
    case FVariant::kInteger:
        printInt64(variant.getInt());
        return true;
    case FVariant::kFloat:
        printFloat(variant.getFloat(), 6);
        return true;
    case FVariant::kString8:
        assign(variant.getString8());
        return true;
    case FVariant::kString16:
        assign(variant.getString16());
        return true;
    case FVariant::kObject:
        // An object without IString, or a null one, leaves the text as it was and still answers
        // true.
        if (IString* string = queryInterfaceOf<IString>(variant.getObject()))
        {
            if (string->isWideString())
                assign(string->getText16());
            else
                assign(string->getText8());
            string->release();
        }
        return true;
    default:
        freeBuffer();
        return false;
    }
}

void ConstString::toVariant(FVariant& variant) const
{
    // The variant borrows the buffer, so the text must outlive it.
    if (isWide)
        variant.setString16(static_cast<const char16*>(buffer));
    else
        variant.setString8(static_cast<const char8*>(buffer));
}

void String::toVariant(FVariant& variant) const
{
    if (isWide)
        variant.setString16(view16());
    else
        variant.setString8(view8());
}

void String::passToVariant(FVariant& variant)
{
    variant.clear();
    // Without a buffer there is nothing to hand over, so the variant borrows the empty view
    // instead of owning a block.
    if (!buffer)
    {
        toVariant(variant);
        return;
    }
    if (isWide)
        variant.adoptString16(static_cast<char16*>(pass()));
    else
        variant.adoptString8(static_cast<char8*>(pass()));
}

bool String::fromAttributes(IAttributes* attributes, const char8* attributeId)
{
    if (!attributes || !attributeId) return false;
    FVariant value;
    // fromVariant runs only after a successful read, so a failed one leaves the string unchanged.
    return attributes->getValue(attributeId, value) == kResultOk && fromVariant(value);
}

bool String::toAttributes(IAttributes* attributes, const char8* attributeId) const
{
    if (!attributes || !attributeId) return false;
    FVariant value;
    toVariant(value);
    return attributes->setValue(attributeId, value) == kResultOk;
}

void ConstString::toLengthPrefixed(uint8* bytes) const
{
    if (!bytes) return;
    if (isWide && !isEmpty())
    {
        String converted(*this);
        converted.convertToMultiByte(kCP_Default);
        if (!converted.isWideString())
        {
            // The converted copy is narrow, so this call goes no deeper.
            converted.toLengthPrefixed(bytes);
            return;
        }
    }
    // The count must fit one byte: 300 characters are cut to 255, which fills 256 bytes with the
    // prefix. No terminator is written.
    int32 count = isWide || !buffer ? 0 : std::min(length(), 255);
    bytes[0] = static_cast<uint8>(count);
    if (count > 0) std::memcpy(bytes + 1, buffer, static_cast<size_t>(count));
}

String& String::fromLengthPrefixed(const uint8* bytes)
{
    freeBuffer();
    isWide = 0;
    if (bytes) assign(reinterpret_cast<const char8*>(bytes + 1), bytes[0], false);
    return *this;
}

} // namespace Quelmarsh
