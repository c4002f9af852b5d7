/*
 * Keeps one block of bytes on the C heap and grows, edits, compares and converts it. Sizes change
 * through setSize, except that the two text conversions build a fresh block and swap it in once it
 * is complete. Appending and reading share one cursor, fillSize, which stays at or below size, so
 * size - fillSize cannot wrap. The block is null exactly when size is 0, hence the size checks
 * before memory calls. An append grows first, then copies, then moves the cursor, so a failed
 * growth changes neither content nor cursor.
 */
#include "base/fbuffer.h"

#include "base/fbuffer_allocation.h"
#include "base/fstring.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace Quelmarsh
{

namespace BufferAllocation
{
namespace
{
// Blocks are released with std::free whichever function is installed, so a replacement must return
// memory that free accepts.
std::atomic<Reallocate> reallocate{&std::realloc};
}

Reallocate setReallocate(Reallocate function)
{
    return reallocate.exchange(function ? function : &std::realloc);
}
} // namespace BufferAllocation

namespace
{

// The function is loaded anew on each call, so a replacement applies from the next allocation on.
// With a null block realloc acts as malloc, which the text conversions use to get a separate
// block.
uint8* reallocateBlock(void* block, uint32 size)
{
    return static_cast<uint8*>(BufferAllocation::reallocate.load()(block, size));
}

int hexDigitValue(char8 c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Counts UTF-16 units up to the zero, so a surrogate pair counts as two.
uint32 length16(const char16* text)
{
    uint32 length = 0;
    while (text[length])
        ++length;
    return length;
}

} // namespace

Buffer::Buffer(uint32 size)
{
    setSize(size);
}

// The fill covers the size but leaves the cursor at 0, so the first put overwrites the fill bytes
// from the start.
Buffer::Buffer(uint32 size, uint8 fillByte)
{
    if (setSize(size)) fill(fillByte);
}

Buffer::Buffer(const void* bytes, uint32 length)
{
    if (bytes && setSize(length))
    {
        std::memcpy(memory, bytes, length);
        fillSize = length;
    }
}

Buffer::Buffer(const Buffer& other)
{
    assign(other);
}

Buffer& Buffer::operator=(const Buffer& other)
{
    assign(other);
    return *this;
}

Buffer::~Buffer()
{
    std::free(memory);
}

bool Buffer::setSize(uint32 n)
{
    // Zero is handled apart because realloc with size 0 has no portable result.
    if (n == 0)
    {
        std::free(std::exchange(memory, nullptr));
        size = fillSize = 0;
        return true;
    }
    // A failed growth keeps the old block: nothing of the content is lost.
    uint8* block = reallocateBlock(memory, n);
    if (!block) return false;
    memory = block;
    size = n;
    // Shrinking below the cursor pulls it back, which keeps fillSize <= size.
    fillSize = std::min(fillSize, n);
    return true;
}

bool Buffer::grow(uint32 n)
{
    return growFor(n);
}

// The need is 64-bit so that cursor plus length cannot wrap before the check. It never shrinks a
// block that is already large enough.
bool Buffer::growFor(uint64 needed)
{
    if (size >= needed) return true;
    if (growthStep == 0) growthStep = kDefaultGrowthStep;
    // Rounds up to a multiple of the step: 5000 bytes with step 4096 give 9095 / 4096 = 2 steps,
    // so 8192. A result beyond 32 bits is refused, even if the unrounded need would still fit.
    uint64 rounded = (needed + growthStep - 1) / growthStep * growthStep;
    if (rounded > std::numeric_limits<uint32>::max()) return false;
    return setSize(static_cast<uint32>(rounded));
}

bool Buffer::assign(const Buffer& other)
{
    if (&other == this) return true;
    if (!setSize(other.size)) return false;
    // The whole size is copied, not just the part below the cursor, so bytes above it survive too.
    if (size > 0) std::memcpy(memory, other.memory, size);
    fillSize = other.fillSize;
    growthStep = other.growthStep;
    return true;
}

// The growth step stays this buffer's own. The self check matters because the next step frees the
// current block.
void Buffer::take(Buffer& other)
{
    if (&other == this) return;
    std::free(memory);
    memory = std::exchange(other.memory, nullptr);
    size = std::exchange(other.size, 0);
    fillSize = std::exchange(other.fillSize, 0);
}

void* Buffer::pass()
{
    size = fillSize = 0;
    return std::exchange(memory, nullptr);
}

uint32 Buffer::get(void* destination, uint32 n)
{
    if (!destination) return 0;
    // Reading starts at the cursor, where put left off; to read back what was put, set the fill
    // size to 0 first. With size 10 and cursor 7, a request for 5 bytes yields 3.
    uint32 count = std::min(n, size - fillSize);
    if (count > 0) std::memcpy(destination, memory + fillSize, count);
    fillSize += count;
    return count;
}

bool Buffer::put(const void* bytes, uint32 length)
{
    if (!bytes) return false;
    // Growth may move the block, so the source must not lie inside this buffer.
    if (!growFor(uint64(fillSize) + length)) return false;
    if (length > 0) std::memcpy(memory + fillSize, bytes, length);
    fillSize += length;
    return true;
}

bool Buffer::put(uint8 byte)
{
    return put(&byte, 1);
}

bool Buffer::put(char8 c)
{
    return put(&c, 1);
}

bool Buffer::put(char16 c)
{
    return put(&c, sizeof c);
}

bool Buffer::put(const String& string)
{
    if (string.isWideString())
    {
        const auto* text = static_cast<const char16*>(string.rawBuffer());
        static constexpr char16 zero = 0;
        // A wide string without a buffer still yields one zero character, so a reader finds a
        // terminator in either case.
        return text ? put(text, (string.length() + 1) * sizeof(char16)) : put(&zero, sizeof zero);
    }
    // Works on a copy, so the caller's 8-bit string keeps its form.
    String wide(string);
    const char16* text = wide.text16();
    return put(text, (length16(text) + 1) * sizeof(char16));
}

// Appends the characters without their NUL; an empty text succeeds and adds nothing.
bool Buffer::put(const char8* text)
{
    return text && put(text, static_cast<uint32>(std::strlen(text)));
}

bool Buffer::put(const char16* text)
{
    return text && put(text, length16(text) * sizeof(char16));
}

bool Buffer::prependBytes(const void* bytes, uint32 length)
{
    // shiftAt takes a signed 32-bit amount, which limits the length here.
    if (length > std::numeric_limits<int32>::max() || !shiftAt(0, static_cast<int32>(length))) return false;
    std::memcpy(memory, bytes, length);
    return true;
}

// Unlike put, an empty text answers false.
bool Buffer::prependString8(const char8* text)
{
    return text && *text && prependBytes(text, static_cast<uint32>(std::strlen(text)));
}

bool Buffer::prependString16(const char16* text)
{
    return text && *text && prependBytes(text, length16(text) * sizeof(char16));
}

bool Buffer::prepend(char8 c)
{
    return prependBytes(&c, 1);
}

bool Buffer::prepend(char16 c)
{
    return prependBytes(&c, sizeof c);
}

bool Buffer::copy(uint32 from, uint32 to, uint32 length)
{
    // The source range is checked against the size, not the cursor, and the cursor does not move.
    if (length == 0 || uint64(from) + length > size) return false;
    uint64 end = uint64(to) + length;
    if (end > std::numeric_limits<uint32>::max()) return false;
    // Grows to the exact end without rounding: 4 bytes copied to offset 6 of an 8-byte buffer make
    // it 10.
    if (end > size && !setSize(static_cast<uint32>(end))) return false;
    std::memmove(memory + to, memory + from, length);
    return true;
}

bool Buffer::shiftAt(uint32 position, int32 amount)
{
    if (amount > 0)
    {
        if (!growFor(uint64(fillSize) + uint32(amount))) return false;
        // The gap keeps its old bytes until the caller writes them. A position at or past the
        // cursor moves nothing and just advances the cursor.
        if (position < fillSize)
            std::memmove(memory + position + amount, memory + position, fillSize - position);
        fillSize += uint32(amount);
        return true;
    }
    if (amount < 0)
    {
        // Widened before negating, because the lowest int32 has no positive counterpart.
        uint32 removed = uint32(-int64(amount));
        if (fillSize == 0 || fillSize <= removed) return false;
        // With cursor 10, position 2 and amount -3, the 5 bytes from offset 5 move to offset 2 and
        // the cursor becomes 7. Removing the whole content or more was refused above.
        if (uint64(position) + removed <= fillSize)
            std::memmove(memory + position, memory + position + removed, fillSize - position - removed);
        fillSize -= removed;
    }
    return true;
}

void Buffer::shiftStart(int32 amount, uint8 fillByte)
{
    uint64 distance = uint64(amount < 0 ? -int64(amount) : int64(amount));
    if (distance == 0 || size == 0) return;
    // A shift by the size or more leaves none of the old content, and returning here keeps moved
    // above 0.
    if (distance >= size)
    {
        fill(fillByte);
        return;
    }
    uint32 moved = size - uint32(distance);
    // With size 8 and amount 3, bytes 0 to 4 move to 3 to 7 and the first 3 are filled; amount -3
    // does the reverse. The cursor stays where it was.
    if (amount > 0)
    {
        std::memmove(memory + distance, memory, moved);
        std::memset(memory, fillByte, distance);
    }
    else
    {
        std::memmove(memory, memory + distance, moved);
        std::memset(memory + moved, fillByte, distance);
    }
}

bool Buffer::setFillSize(uint32 n)
{
    if (n > size) return false;
    fillSize = n;
    return true;
}

bool Buffer::truncateToFillSize()
{
    // A cursor at 0 frees the block altogether.
    if (fillSize < size) setSize(fillSize);
    return true;
}

void Buffer::fill(uint8 byte)
{
    if (size > 0) std::memset(memory, byte, size);
}

void Buffer::fillup(uint8 byte)
{
    if (fillSize < size) std::memset(memory + fillSize, byte, size - fillSize);
}

uint8* Buffer::operator[](uint32 index)
{
    // Per thread, so that buffers on different threads never share a written byte.
    static thread_local uint8 zero = 0;
    if (index < size) return memory + index;
    // A caller may have written through the address from an earlier call, so the byte is cleared
    // each time.
    zero = 0;
    return &zero;
}

// Cursor and growth step play no part: buffers with equal bytes but different cursors are equal.
bool Buffer::operator==(const Buffer& other) const
{
    return size == other.size && (size == 0 || std::memcmp(memory, other.memory, size) == 0);
}

bool Buffer::swap(int16 unit)
{
    return swap(memory, size, unit);
}

bool Buffer::swap(void* memory, uint32 length, int16 unit)
{
    if (unit != 2 && unit != 4 && unit != 8) return false;
    auto* bytes = static_cast<uint8*>(memory);
    // Ten bytes in units of 4 reverse at offsets 0 and 4; bytes 8 and 9 stay. Working byte by
    // byte, it needs no alignment. A null block with a valid unit succeeds and does nothing.
    for (uint32 at = 0; bytes && at + uint32(unit) <= length; at += uint32(unit))
        std::reverse(bytes + at, bytes + at + unit);
    return true;
}

bool Buffer::toHexString(String& result) const
{
    if (size == 0) return false;
    auto* text = static_cast<char8*>(std::malloc(uint64(size) * 2 + 1));
    if (!text) return false;
    static constexpr char8 digits[] = "0123456789ABCDEF";
    for (uint32 i = 0; i < size; ++i)
    {
        // The high half comes first: 0x3F becomes "3F".
        text[2 * i] = digits[memory[i] >> 4];
        text[2 * i + 1] = digits[memory[i] & 0x0F];
    }
    text[uint64(size) * 2] = 0;
    result.take(text, false);
    return true;
}

bool Buffer::fromHexString(const char8* text)
{
    // The cursor is cleared before any check and set only at the end, so after a failure it is 0,
    // though bytes already decoded may have replaced the old ones.
    fillSize = 0;
    if (!text || !*text) return false;
    size_t length = std::strlen(text);
    if (length % 2 != 0 || length / 2 > std::numeric_limits<uint32>::max() || !setSize(uint32(length / 2)))
        return false;
    for (uint32 i = 0; i < size; ++i)
    {
        int high = hexDigitValue(text[2 * i]);
        int low = hexDigitValue(text[2 * i + 1]);
        // Either letter case is accepted, so "1aF0" gives 0x1A 0xF0; any other character ends the
        // decoding.
        if (high < 0 || low < 0) return false;
        memory[i] = uint8(high << 4 | low);
    }
    fillSize = size;
    return true;
}

bool Buffer::toWideString(int32 codePage)
{
    if (fillSize == 0) return true;
    // The conversion reads up to a terminator, so without one there is nothing to convert.
    if (memory[fillSize - 1] != 0 && !put(uint8(0))) return false;
    // One UTF-16 unit per input byte is reserved: "abc" with its NUL has 4 bytes and gets 8. The
    // cursor then ends at 6, before the terminator.
    uint32 room = fillSize;
    if (room > std::numeric_limits<uint32>::max() / sizeof(char16)) return false;
    uint8* block = reallocateBlock(nullptr, room * sizeof(char16));
    if (!block) return false;
    int32 written = ConstString::multiByteToWideString(reinterpret_cast<char16*>(block),
                                                       reinterpret_cast<const char8*>(memory),
                                                       int32(room - 1), uint32(codePage));
    if (written < 1)
    {
        std::free(block);
        return false;
    }
    // The old block is given up only now, so a failed conversion still has the source text.
    std::free(memory);
    memory = block;
    size = room * sizeof(char16);
    fillSize = uint32(written - 1) * sizeof(char16);
    return true;
}

bool Buffer::toMultibyteString(int32 codePage)
{
    if (fillSize == 0) return true;
    // Only whole characters count; the text must end in a zero character.
    uint32 end = fillSize & ~1u;
    auto lastUnit = [&]
    {
        char16 unit;
        std::memcpy(&unit, memory + end - sizeof unit, sizeof unit);
        return unit;
    };
    if (end == 0 || lastUnit() != 0)
    {
        // Moving the cursor back to an even offset puts the zero character on a unit boundary: a
        // cursor of 5 becomes 4, and the stray fifth byte is overwritten. If put fails, the old
        // cursor returns.
        uint32 oldFillSize = std::exchange(fillSize, end);
        if (!put(char16(0)))
        {
            fillSize = oldFillSize;
            return false;
        }
    }
    const auto* text = reinterpret_cast<const char16*>(memory);
    // Measured first: the 8-bit form may need more bytes than the UTF-16 one.
    int32 bound = ConstString::wideStringToMultiByte(nullptr, text, 0, uint32(codePage));
    if (bound < 1) return false;
    uint8* block = reallocateBlock(nullptr, uint32(bound) + 1);
    if (!block) return false;
    int32 written =
        ConstString::wideStringToMultiByte(reinterpret_cast<char8*>(block), text, bound, uint32(codePage));
    if (written < 1)
    {
        std::free(block);
        return false;
    }
    std::free(memory);
    memory = block;
    size = uint32(bound) + 1;
    fillSize = uint32(written - 1);
    return true;
}

} // namespace Quelmarsh
