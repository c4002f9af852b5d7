#pragma once

#include "base/ftypes.h"

#include <cstddef>
#include <string>

namespace Quelmarsh
{
class IPath2;
class String;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// Whether the path's own name, or the name of a folder above it, begins with '.'.
bool isInsideDotFolder(IPath2* path);

// A plain name of 1 to 63 bytes: no control character, none of * . / : < > ? " \ |, no
// blank at either end, and a name both the portable and the native rules accept.
bool isValidPlainName(const char8* text);

// Two upper-case hex digits per byte, in byte order.
std::string toHexText(const uint8* bytes, size_t count);

// Every character from 128 up becomes the fill character, one for one; the text
// comes back 8-bit.
void replaceNonAsciiCharacters(String& text, char8 fill);

} // namespace Quelmarsh::QmMedia
