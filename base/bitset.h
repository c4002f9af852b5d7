#pragma once

#include "base/ftypes.h"

#include <vector>

namespace Quelmarsh
{

// Resizable array of bits in 32-bit words, least significant bit first. Bits between
// the size and the end of the last word are ignored by the bit reads, counts and
// searches; the whole-word operations include them.
class BitSet
{
public:
    BitSet() = default;
    explicit BitSet(uint32 size);
    BitSet(const BitSet& other) = default;
    BitSet& operator=(const BitSet& other);
    virtual ~BitSet() = default;

    // Called after every modification.
    virtual void changed() {}

    uint32 getSize() const { return size; }
    uint32 getWordCount() const { return static_cast<uint32>(words.size()); }
    void setSize(uint32 n);
    void assign(const BitSet& other);

    bool operator==(const BitSet& other) const { return size == other.size && words == other.words; }
    bool operator!=(const BitSet& other) const { return !(*this == other); }
    // Word by word, only between sets of the same size.
    BitSet& operator&=(const BitSet& other);
    BitSet& operator|=(const BitSet& other);
    BitSet& operator^=(const BitSet& other);

    // These grow the set to hold the bit.
    void setBit(uint32 index);
    void clearBit(uint32 index);
    void toggleBit(uint32 index);
    bool getBit(uint32 index) const;

    void clearAll();
    void setAll();
    bool isEmpty() const;
    // Set bits among the first n (-1: all) below the size.
    uint32 countBits(int32 n = -1) const;
    // Bit indexes; -1 when there is none, -2 for a set of size 0.
    int32 firstSet() const;
    int32 firstClear() const;
    int32 lastSet() const;

    uint32 getWord(uint32 index) const { return index < words.size() ? words[index] : 0; }
    void setWord(uint32 index, uint32 value);

private:
    template <class Combine>
    BitSet& combine(const BitSet& other, Combine operation);
    void growFor(uint32 index);

    uint32 size = 0;
    std::vector<uint32> words;
};

} // namespace Quelmarsh
