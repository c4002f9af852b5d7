/*
 * Keeps a bit count and a vector of 32-bit words in step: bit i lives in word i / 32 at position i
 * % 32. Writes to a single bit first pass through growFor, which enlarges the set by way of
 * setSize, and then report to the virtual changed() once the data is updated. The combining
 * operators share one loop. The searches skip whole words before they locate a bit inside one.
 */
#include "base/bitset.h"

#include <bit>
#include <cstddef>

namespace Quelmarsh
{

namespace
{

constexpr uint32 wordsFor(uint32 bits)
{
    // Testing the remainder, rather than adding 31 first, cannot wrap near the top of the range;
    // 33 bits give 1 + 1 = 2 words.
    return bits / 32 + (bits % 32 != 0 ? 1 : 0);
}

constexpr uint32 maskOf(uint32 index)
{
    return 1u << (index % 32);
}

} // namespace

BitSet::BitSet(uint32 size) : size(size), words(wordsFor(size), 0) {}

BitSet& BitSet::operator=(const BitSet& other)
{
    assign(other);
    return *this;
}

void BitSet::setSize(uint32 n)
{
    if (n == 0)
    {
        words = {};
        size = 0;
        return;
    }
    if (wordsFor(n) == words.size())
    {
        for (uint32 index = n; index < size; ++index)
        {
            words[index / 32] &= ~maskOf(index);
            changed();
        }
    }
    else
    {
        words.resize(wordsFor(n), 0);
    }
    size = n;
}

void BitSet::assign(const BitSet& other)
{
    if (&other == this) return;
    size = other.size;
    words = other.words;
    changed();
}

template <class Combine>
BitSet& BitSet::combine(const BitSet& other, Combine operation)
{
    // A size mismatch leaves this set untouched and sends no notification; equal sizes guarantee
    // equal word counts for the loop.
    if (size != other.size) return *this;
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = operation(words[i], other.words[i]);
    changed();
    return *this;
}

BitSet& BitSet::operator&=(const BitSet& other)
{
    return combine(other, [](uint32 a, uint32 b) { return a & b; });
}

BitSet& BitSet::operator|=(const BitSet& other)
{
    return combine(other, [](uint32 a, uint32 b) { return a | b; });
}

BitSet& BitSet::operator^=(const BitSet& other)
{
    return combine(other, [](uint32 a, uint32 b) { return a ^ b; });
}

void BitSet::growFor(uint32 index)
{
    if (index >= size) setSize(index + 1);
}

void BitSet::setBit(uint32 index)
{
    growFor(index);
    words[index / 32] |= maskOf(index);
    changed();
}

void BitSet::clearBit(uint32 index)
{
    growFor(index);
    words[index / 32] &= ~maskOf(index);
    changed();
}

void BitSet::toggleBit(uint32 index)
{
    growFor(index);
    words[index / 32] ^= maskOf(index);
    changed();
}

bool BitSet::getBit(uint32 index) const
{
    return index < size && (words[index / 32] & maskOf(index)) != 0;
}

void BitSet::clearAll()
{
    for (uint32& word : words)
        word = 0;
    changed();
}

void BitSet::setAll()
{
    for (uint32& word : words)
        word = ~0u;
    changed();
}

bool BitSet::isEmpty() const
{
    return firstSet() < 0;
}

uint32 BitSet::countBits(int32 n) const
{
    uint32 limit = n < 0 || uint32(n) > size ? size : uint32(n);
    uint32 count = 0;
    for (uint32 word = 0; word * 32 < limit; ++word)
    {
        uint32 bits = words[word];
        // For n = 40 the second word has 40 - 32 = 8 bits left, so the mask is (1 << 8) - 1 and
        // its upper bits drop out.
        if (limit - word * 32 < 32) bits &= maskOf(limit) - 1;
        count += uint32(std::popcount(bits));
    }
    return count;
}

int32 BitSet::firstSet() const
{
    if (size == 0) return -2;
    for (uint32 word = 0; word < words.size(); ++word)
        if (words[word] != 0)
        {
            uint32 index = word * 32 + uint32(std::countr_zero(words[word]));
            // Only the last word has bits past the size, so a lowest set bit out there means no
            // valid one exists.
            return index < size ? int32(index) : -1;
        }
    return -1;
}

int32 BitSet::firstClear() const
{
    if (size == 0) return -2;
    for (uint32 word = 0; word < words.size(); ++word)
        if (words[word] != ~0u)
        {
            uint32 index = word * 32 + uint32(std::countr_one(words[word]));
            return index < size ? int32(index) : -1;
        }
    return -1;
}

int32 BitSet::lastSet() const
{
    if (size == 0) return -2;
    for (uint32 index = size; index-- > 0;)
    {
        // Keeps positions 0 to index % 32; at position 31 the shift gives 0 and subtracting 1
        // wraps to a full mask.
        uint32 bits = words[index / 32] & ((maskOf(index) << 1) - 1);
        if (bits == 0)
        {
            // The loop's own decrement then lands on bit 31 of the word below, or the loop ends at
            // 0.
            index -= index % 32;
            continue;
        }
        return int32(index / 32 * 32 + 31 - uint32(std::countl_zero(bits)));
    }
    return -1;
}

void BitSet::setWord(uint32 index, uint32 value)
{
    if (index >= words.size()) return;
    words[index] = value;
    changed();
}

} // namespace Quelmarsh
