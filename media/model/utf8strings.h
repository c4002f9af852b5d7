#pragma once

#include "base/fstring.h"

namespace Quelmarsh::QmMedia
{

// Converter texts travel as UTF-8. An 8-bit String that the converters make holds
// UTF-8 bytes; making a String UTF-8 leaves such text as it is.

// The UTF-16 form of length bytes of UTF-8 (a null text reads as empty).
inline String wideFromUtf8(const char8* text, int32 length)
{
    if (!text || length <= 0) return String();
    return String(text, kCP_Utf8, length, false);
}

// The 8-bit UTF-8 form of a text, in place; an empty text becomes 8-bit too.
inline bool makeUtf8(String& text)
{
    if (text.isEmpty())
    {
        text.assign(static_cast<const char8*>(""));
        return true;
    }
    return text.toMultiByte(kCP_Utf8);
}

} // namespace Quelmarsh::QmMedia
