/*
 * Hashes a byte string by one of several routes picked by its length, with hash16 or shiftMix
 * doing the final mixing. Inputs up to 64 bytes are covered by fixed loads taken from both ends,
 * which overlap instead of needing a loop for the tail. Longer inputs seed their state from the
 * last 64 bytes and then run over 64-byte blocks from the front. The order of the arithmetic steps
 * is part of the result, so reordering them changes the hash values.
 */
#include "base/cityhash.h"

#include <cstring>
#include <utility>

namespace Quelmarsh
{

namespace
{

constexpr uint64 k0 = 0xC3A5C85C97CB3127ULL;
constexpr uint64 k1 = 0xB492B66FBE98F273ULL;
constexpr uint64 k2 = 0x9AE16A3B2F90404FULL;
constexpr uint64 k3 = 0xC949D7C7509E6557ULL;

// Loads in host order; the hash is defined on little-endian machines.
uint64 load64(const unsigned char* p)
{
    uint64 value;
    // Copying allows any address, since most loads here are not aligned.
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint32 load32(const unsigned char* p)
{
    uint32 value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint64 rotate(uint64 value, int shift)
{
    // A shift of 0 is kept apart because shifting a 64-bit value by 64 is undefined.
    return shift == 0 ? value : (value >> shift) | (value << (64 - shift));
}

uint64 shiftMix(uint64 value)
{
    return value ^ (value >> 47);
}

uint64 hash16(uint64 u, uint64 v)
{
    constexpr uint64 mul = 0x9DDFEA08EB382D69ULL;
    uint64 a = (u ^ v) * mul;
    a ^= a >> 47;
    uint64 b = (v ^ a) * mul;
    b ^= b >> 47;
    return b * mul;
}

uint64 hash0to16(const unsigned char* s, uint64 length)
{
    if (length > 8)
    {
        // The two loads overlap below 16 bytes: for length 9 they cover bytes 0 to 7 and 1 to 8.
        const uint64 a = load64(s);
        const uint64 b = load64(s + length - 8);
        return hash16(a, rotate(b + length, static_cast<int>(length))) ^ b;
    }
    if (length >= 4)
    {
        const uint32 a = load32(s);
        const uint32 b = load32(s + length - 4);
        // The shift stays in 32 bits, as in the platform's library.
        return hash16(length + uint32(a << 3), b);
    }
    if (length > 0)
    {
        // First, middle and last byte cover the whole input: length 3 reads bytes 0, 1 and 2,
        // while length 1 reads byte 0 three times.
        const uint32 y = uint32(s[0]) + (uint32(s[length >> 1]) << 8);
        const uint32 z = uint32(length) + (uint32(s[length - 1]) << 2);
        return shiftMix(y * k2 ^ z * k3) * k2;
    }
    return k2;
}

uint64 hash17to32(const unsigned char* s, uint64 length)
{
    // Four loads cover everything: for length 17 they start at bytes 0, 8, 9 and 1.
    const uint64 a = load64(s) * k1;
    const uint64 b = load64(s + 8);
    const uint64 c = load64(s + length - 8) * k2;
    const uint64 d = load64(s + length - 16) * k0;
    return hash16(rotate(a - b, 43) + rotate(c, 30) + d, a + rotate(b ^ k3, 20) - c + length);
}

uint64 hash33to64(const unsigned char* s, uint64 length)
{
    uint64 z = load64(s + 24);
    uint64 a = load64(s) + (length + load64(s + length - 16)) * k0;
    uint64 b = rotate(a + z, 52);
    uint64 c = rotate(a, 37);
    a += load64(s + 8);
    c += rotate(a, 7);
    a += load64(s + 16);
    const uint64 vf = a + z;
    const uint64 vs = b + rotate(a, 31) + c;
    // The second half repeats the mixing on the last 32 bytes, which overlap the first 32 when the
    // length is below 64.
    a = load64(s + 16) + load64(s + length - 32);
    z += load64(s + length - 8);
    b = rotate(a + z, 52);
    c = rotate(a, 37);
    a += load64(s + length - 24);
    c += rotate(a, 7);
    a += load64(s + length - 16);
    const uint64 wf = a + z;
    const uint64 ws = b + rotate(a, 31) + c;
    const uint64 r = shiftMix((vf + ws) * k2 + (wf + vs) * k0);
    return shiftMix(r * k0 + vs) * k2;
}

// A 16-byte hash of 32 bytes and two seeds.
std::pair<uint64, uint64> weakHash32(const unsigned char* s, uint64 a, uint64 b)
{
    const uint64 w = load64(s);
    const uint64 x = load64(s + 8);
    const uint64 y = load64(s + 16);
    const uint64 z = load64(s + 24);
    a += w;
    b = rotate(b + a + z, 21);
    const uint64 c = a;
    a += x;
    a += y;
    b += rotate(a, 44);
    return {a + z, b + c};
}

} // namespace

uint64 cityHash64(const void* bytes, std::size_t size)
{
    const auto* s = static_cast<const unsigned char*>(bytes);
    uint64 length = size;
    if (length <= 16) return hash0to16(s, length);
    if (length <= 32) return hash17to32(s, length);
    if (length <= 64) return hash33to64(s, length);

    // Walks 64-byte blocks keeping 56 bytes of state: v, w, x, y and z.
    uint64 x = load64(s + length - 40);
    uint64 y = load64(s + length - 16) + load64(s + length - 56);
    uint64 z = hash16(load64(s + length - 48) + length, load64(s + length - 24));
    auto v = weakHash32(s + length - 64, length, z);
    auto w = weakHash32(s + length - 32, y + k1, x);
    x = x * k1 + load64(s);

    // Rounds down to whole blocks, leaving out a final full one because the seeds have already
    // read the last 64 bytes: 128 gives 64 and 129 gives 128. The result is at least 64 here, so
    // the loop can test at its end.
    length = (length - 1) & ~uint64(63);
    do
    {
        x = rotate(x + y + v.first + load64(s + 8), 37) * k1;
        y = rotate(y + v.second + load64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + load64(s + 40);
        z = rotate(z + w.first, 33) * k1;
        // This must precede the update of w, as it takes the old w.first.
        v = weakHash32(s, v.second * k1, x + w.first);
        w = weakHash32(s + 32, z + w.second, y + load64(s + 16));
        std::swap(z, x);
        s += 64;
        length -= 64;
    } while (length != 0);
    return hash16(hash16(v.first, w.first) + shiftMix(y) * k1 + z, hash16(v.second, w.second) + x);
}

} // namespace Quelmarsh
