#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class FArchive;
class FStream;
class String;

// The string form of the binary streams: an int32 byte count in the stream's byte
// order, then the bytes. 8-bit text goes out with its NUL (count = length + 1);
// UTF-16 text as UTF-8, a NUL and the marker EF BB BF (count = bytes + 4). The empty
// text is the count 0 alone. A reader also takes the marker in front of the text,
// and text without its NUL.

// The length counts bytes, -1 up to the NUL; true when everything was written.
bool writeCString(FStream& stream, const char8* text, int32 length = -1);
// The length counts units, -1 up to the NUL. Text that cannot become UTF-8 writes
// nothing and answers false.
bool writeUtf8String(FStream& stream, const char16* text, int32 length = -1);
// The UTF-8 form for a UTF-16 string, the 8-bit form otherwise.
bool writeString(const String& string, FStream& stream);
// Counts above 50000 are refused and skipped on the stream; a count of 0 or below
// gives the empty 8-bit string. False when the bytes ran short or the UTF-8 text
// was not valid.
bool readString(String& string, FStream& stream);

bool readStringFromArchive(String& string, FArchive& archive);
bool writeStringToArchive(const String& string, FArchive& archive);

constexpr int32 kMaxStringFormCount = 50000;

} // namespace Quelmarsh
