#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class String;

// Growable block of raw bytes on the C heap. The size is what is allocated and
// what whole-buffer operations cover; the fill size is the cursor at which put
// appends and from which get reads. Growth rounds up to the growth step.
class Buffer
{
public:
    static constexpr uint32 kDefaultGrowthStep = 4096;

    Buffer() = default;
    // Content undefined; size 0 when the memory cannot be had.
    explicit Buffer(uint32 size);
    Buffer(uint32 size, uint8 fillByte);
    // A copy of the bytes: size and fill size are the length.
    Buffer(const void* bytes, uint32 length);
    Buffer(const Buffer& other);
    Buffer& operator=(const Buffer& other);
    virtual ~Buffer();

    // The content as 8-bit text in the code page becomes its UTF-16 form; the fill
    // size then covers the text without its terminating zero.
    virtual bool toWideString(int32 codePage);
    // The content as UTF-16 text becomes 8-bit text in the code page; the fill size
    // then covers the text without its NUL.
    virtual bool toMultibyteString(int32 codePage);

    uint32 getSize() const { return size; }
    uint32 getFillSize() const { return fillSize; }
    uint32 getGrowthStep() const { return growthStep; }
    void setGrowthStep(uint32 step) { growthStep = step; }
    uint8* bytes() { return memory; }
    const uint8* bytes() const { return memory; }

    // Exactly n bytes, keeping the first ones; 0 frees the memory. When the memory
    // cannot be had the buffer stays as it was and the answer is false.
    bool setSize(uint32 n);
    // At least n bytes, rounded up to the growth step.
    bool grow(uint32 n);
    bool assign(const Buffer& other);
    // Takes the other's memory, leaving it empty.
    void take(Buffer& other);
    // Hands the memory to the caller, who frees it with free; the buffer is left empty.
    void* pass();

    // Copies up to n bytes from the fill size on and advances it; answers the count.
    uint32 get(void* destination, uint32 n);

    bool put(const void* bytes, uint32 length);
    bool put(uint8 byte);
    bool put(char8 c);
    bool put(char16 c); // machine order
    // The UTF-16 text with its terminating zero.
    bool put(const String& string);
    bool put(const char8* text);
    bool put(const char16* text);

    bool prependString8(const char8* text);
    bool prependString16(const char16* text);
    bool prepend(char8 c);
    bool prepend(char16 c);

    // Moves a byte range inside the buffer; grows it when the target runs past the end.
    bool copy(uint32 from, uint32 to, uint32 length);
    // Opens a gap at the position (amount > 0) or closes one (amount < 0).
    bool shiftAt(uint32 position, int32 amount);
    // Moves the whole content up or down and fills the freed bytes.
    void shiftStart(int32 amount, uint8 fillByte);

    bool setFillSize(uint32 n);
    bool truncateToFillSize();
    void fill(uint8 byte);
    void fillup(uint8 byte);

    // The address of a byte; outside the size the address of a zero byte.
    uint8* operator[](uint32 index);
    bool operator==(const Buffer& other) const;

    // Reverses each whole unit of 2, 4 or 8 bytes; a partial unit at the end stays.
    bool swap(int16 unit);
    static bool swap(void* memory, uint32 length, int16 unit);

    // Two upper-case hex digits per byte of the size.
    bool toHexString(String& result) const;
    bool fromHexString(const char8* text);

private:
    bool growFor(uint64 needed);
    bool prependBytes(const void* bytes, uint32 length);

    uint8* memory = nullptr;
    uint32 size = 0;
    uint32 fillSize = 0;
    uint32 growthStep = kDefaultGrowthStep;
};

} // namespace Quelmarsh
