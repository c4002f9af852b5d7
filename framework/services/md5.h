#pragma once

#include "base/ftypes.h"

#include <array>

namespace Quelmarsh
{

class String;

// The MD5 message digest (RFC 1321). Used to name files, not for security.
using Md5Digest = std::array<uint8, 16>;

struct Md5Context
{
    uint32 state[4];
    // The number of bits so far, low and high halves.
    uint32 bitCount[2];
    uint8 block[64];
};

Md5Context* md5Create();
// A length of 0 or less does nothing.
void md5Update(Md5Context* context, const void* bytes, int32 length);
// The digest of everything given; the context is spent afterwards.
Md5Digest md5Final(Md5Context* context);
void md5Delete(Md5Context* context);
// The digest of the string's 8-bit text (its bytes without the terminator).
Md5Digest md5Digest(const String& text);

} // namespace Quelmarsh
