#pragma once

#include "base/ftypes.h"

#include <cstddef>

// The text-encoding service behind the framework strings: code pages through
// iconv, Unicode normalisation and case through ICU. Encodings are the
// kCFStringEncoding values of base/codepage.h.
namespace Quelmarsh::Platform
{

// Decodes count bytes into UTF-16 units; one unit per byte is always enough room.
// Answers the units written, or -1 when the bytes are invalid in the encoding or
// the encoding is unknown. In Shift-JIS the single bytes below 0x80 are ASCII, so
// that backslash and tilde survive a round trip.
int64 decodeText(uint32 encoding, const char8* bytes, size_t count, char16* dest, size_t capacity);

// Encodes count UTF-16 units; a character the encoding lacks becomes lossChar, or
// fails the conversion when lossChar is 0. Output stops where the next character
// does not fit. Answers the bytes written, or -1 on failure or for an unknown encoding.
int64 encodeText(uint32 encoding, const char16* units, size_t count, char8* dest, size_t capacity,
                 char8 lossChar = '?');

// Bytes that one UTF-16 unit may need in the encoding, at most; 0 for an unknown encoding.
size_t maxBytesPerUnit(uint32 encoding);

} // namespace Quelmarsh::Platform
