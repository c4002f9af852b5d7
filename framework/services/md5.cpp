/*
 * Computes MD5 digests piece by piece. md5Update gathers bytes in a 64-byte block and runs
 * transform each time it fills; md5Final sends padding and the bit length down the same path, then
 * reads the digest out of the state. A context goes from md5Create through any number of updates
 * to md5Final and md5Delete, the order md5Digest follows for a whole string.
 */
#include "framework/services/md5.h"

#include "base/fstring.h"

#include <cstring>

namespace Quelmarsh
{

namespace
{

// Rotation counts, one row for each round of sixteen steps.
constexpr uint32 kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32).
constexpr uint32 kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32 rotateLeft(uint32 value, uint32 count)
{
    // The counts in kShifts run from 4 to 23, so neither shift reaches 0 or 32; shifting a 32-bit
    // value by 32 would be undefined.
    return (value << count) | (value >> (32 - count));
}

void transform(uint32 state[4], const uint8 block[64])
{
    // Words are assembled byte by byte in little-endian order, so the digest doesn't depend on the
    // machine's byte order or on the alignment of the block.
    uint32 words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = uint32(block[i * 4]) | (uint32(block[i * 4 + 1]) << 8) | (uint32(block[i * 4 + 2]) << 16) |
                   (uint32(block[i * 4 + 3]) << 24);
    uint32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32 i = 0; i < 64; ++i)
    {
        // f mixes three of the state words and g picks the message word. Each round visits all
        // sixteen words in its own order: step 16 takes word (5 * 16 + 1) % 16 = 1, step 17 word
        // 6.
        uint32 f = 0, g = 0;
        if (i < 16)
            f = (b & c) | (~b & d), g = i;
        else if (i < 32)
            f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
        else if (i < 48)
            f = b ^ c ^ d, g = (3 * i + 5) % 16;
        else
            f = c ^ (b | ~d), g = (7 * i) % 16;
        // d is overwritten on the next line, yet its old value has to become a at the end of the
        // step.
        const uint32 next = d;
        d = c;
        c = b;
        b = b + rotateLeft(a + f + kSines[i] + words[g], kShifts[i]);
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

Md5Context* md5Create()
{
    auto* context = new Md5Context{{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, {0, 0}, {}};
    return context;
}

void md5Update(Md5Context* context, const void* bytes, int32 length)
{
    if (!context || !bytes || length <= 0) return;
    // The fill level isn't stored but derived from the bit count: after 10 bytes the count is 80,
    // and 80 >> 3 gives 10.
    uint32 filled = (context->bitCount[0] >> 3) & 63;
    const uint32 bits = uint32(length) << 3;
    context->bitCount[0] += bits;
    // Unsigned addition wraps, so a sum smaller than what was added means a carry into the high
    // half.
    if (context->bitCount[0] < bits) ++context->bitCount[1];
    // These are the top bits that the shift by 3 dropped: a length of 2^29 gives bits = 0 and adds
    // 1 here.
    context->bitCount[1] += uint32(length) >> 29;
    const auto* input = static_cast<const uint8*>(bytes);
    for (int32 i = 0; i < length; ++i)
    {
        context->block[filled++] = input[i];
        if (filled == 64)
        {
            transform(context->state, context->block);
            filled = 0;
        }
    }
}

Md5Digest md5Final(Md5Context* context)
{
    Md5Digest digest{};
    if (!context) return digest;
    // The length is saved before padding, because the md5Update calls below advance bitCount too.
    uint8 length[8];
    for (int i = 0; i < 4; ++i)
    {
        length[i] = uint8(context->bitCount[0] >> (8 * i));
        length[4 + i] = uint8(context->bitCount[1] >> (8 * i));
    }
    const uint32 filled = (context->bitCount[0] >> 3) & 63;
    static const uint8 padding[64] = {0x80};
    // Fills up to byte 56 of a block, leaving room for the 8 length bytes. With 10 bytes filled it
    // adds 46; with 60 it adds 60, running into a second block. At exactly 56 it adds 64, since at
    // least the 0x80 byte has to go in.
    md5Update(context, padding, int32(filled < 56 ? 56 - filled : 120 - filled));
    md5Update(context, length, 8);
    for (int i = 0; i < 16; ++i)
        digest[size_t(i)] = uint8(context->state[i / 4] >> (8 * (i % 4)));
    return digest;
}

void md5Delete(Md5Context* context)
{
    delete context;
}

Md5Digest md5Digest(const String& text)
{
    // A copy is converted, so the caller's string keeps its wide text.
    String bytes(text);
    if (bytes.isWideString()) bytes.toMultiByte();
    Md5Context* context = md5Create();
    // An empty string skips the update and yields the digest of zero bytes.
    if (!bytes.isEmpty()) md5Update(context, bytes.text8(), int32(std::strlen(bytes.text8())));
    Md5Digest digest = md5Final(context);
    md5Delete(context);
    return digest;
}

} // namespace Quelmarsh
