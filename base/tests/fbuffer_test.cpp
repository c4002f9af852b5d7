/*
 * Tests Buffer, a byte block with two lengths: the size is the memory it has, the fill size is how
 * much of it counts as content. Puts append at the fill size and grow the memory when needed, and
 * get() reads onward from that same position. The tests compare raw bytes through small helpers,
 * one reading a given number of bytes and one stopping at the fill size. A replaceable
 * reallocation hook lets the last test make growth fail and check that the content survives.
 */
#include "base/fbuffer.h"
#include "base/fbuffer_allocation.h"
#include "base/fstring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

std::vector<uint8> content(const Buffer& buffer, uint32 count)
{
    return {buffer.bytes(), buffer.bytes() + count};
}

// Sees only the content up to the fill size; content() is for bytes beyond it, which must still
// lie within the size.
std::vector<uint8> filled(const Buffer& buffer)
{
    return content(buffer, buffer.getFillSize());
}

// The vector is gone when this returns, so it relies on Buffer copying the bytes. The result is
// exactly full: size and fill size are both the byte count.
Buffer fromBytes(std::vector<uint8> bytes)
{
    return Buffer(bytes.data(), uint32(bytes.size()));
}

// Makes every growth of a buffer fail while it lives.
class OutOfMemory
{
public:
    // setReallocate returns the hook it replaces, which the destructor puts back. The hook is
    // shared by all buffers, so keep the object in a narrow scope.
    OutOfMemory()
        : previous(BufferAllocation::setReallocate([](void*, std::size_t) -> void* { return nullptr; }))
    {
    }
    ~OutOfMemory() { BufferAllocation::setReallocate(previous); }
    OutOfMemory(const OutOfMemory&) = delete;
    OutOfMemory& operator=(const OutOfMemory&) = delete;

private:
    BufferAllocation::Reallocate previous;
};

TEST(Buffer, GrowsInStepsOfTheGrowthStep)
{
    Buffer buffer;
    EXPECT_EQ(nullptr, buffer.bytes());
    EXPECT_TRUE(buffer.put(uint8(7)));
    EXPECT_EQ(4096u, buffer.getSize());
    EXPECT_EQ(1u, buffer.getFillSize());
    std::vector<uint8> more(4096, 1);
    EXPECT_TRUE(buffer.put(more.data(), uint32(more.size())));
    // 1 + 4096 bytes are 4097, one more than the first step holds, so the size goes to two steps.
    EXPECT_EQ(8192u, buffer.getSize());
    EXPECT_EQ(4097u, buffer.getFillSize());

    Buffer stepless;
    // A step of 0 could never reach the wanted size; growing replaces it with 4096.
    stepless.setGrowthStep(0);
    EXPECT_TRUE(stepless.grow(10));
    EXPECT_EQ(4096u, stepless.getSize());
    EXPECT_EQ(4096u, stepless.getGrowthStep());
    EXPECT_FALSE(stepless.put(static_cast<const void*>(nullptr), 3));
    EXPECT_FALSE(stepless.put(static_cast<const char8*>(nullptr)));
}

TEST(Buffer, ConstructionCopiesAndFills)
{
    Buffer copy = fromBytes({1, 2, 3});
    EXPECT_EQ(3u, copy.getSize());
    EXPECT_EQ(3u, copy.getFillSize());
    Buffer again(copy);
    EXPECT_TRUE(again == copy);
    EXPECT_EQ(3u, again.getFillSize());

    // Filling the memory with a value does not make it content, so the fill size stays 0.
    Buffer sized(4, uint8(0xAB));
    EXPECT_EQ(0u, sized.getFillSize());
    EXPECT_EQ((std::vector<uint8>{0xAB, 0xAB, 0xAB, 0xAB}), content(sized, 4));
    EXPECT_FALSE(sized == copy);
}

TEST(Buffer, GetReadsFromTheFillSizeUpToTheSize)
{
    Buffer buffer = fromBytes({1, 2, 3, 4, 5, 6, 7, 8});
    buffer.setFillSize(5);
    uint8 out[10] = {};
    // The read starts at 5 and the size is 8, so 3 of the 10 bytes asked for arrive and the fill
    // size moves to 8.
    EXPECT_EQ(3u, buffer.get(out, 10));
    EXPECT_EQ(8u, buffer.getFillSize());
    EXPECT_EQ((std::vector<uint8>{6, 7, 8}), std::vector<uint8>(out, out + 3));
    EXPECT_EQ(0u, buffer.get(out, 10));
}

TEST(Buffer, PutsCharactersAndTexts)
{
    Buffer buffer;
    buffer.put('a');
    buffer.put(char16(0x0102));
    buffer.put("bc");
    buffer.put(u"d");
    // Taken from a variable's memory, so that these two expected bytes follow the machine's byte
    // order.
    uint16 unit = 0x0102;
    std::vector<uint8> expected{'a'};
    expected.insert(expected.end(), reinterpret_cast<uint8*>(&unit), reinterpret_cast<uint8*>(&unit) + 2);
    expected.insert(expected.end(), {'b', 'c', 'd', 0});
    EXPECT_EQ(expected, filled(buffer));

    Buffer strings;
    strings.put(String(u"ab"));
    strings.put(String());
    strings.put(String("c"));
    std::vector<uint8> units(12);
    // String objects are written as UTF-16 with their terminating zero, even an empty one: 3 + 1 +
    // 2 units make 12 bytes. The plain texts above go in without a zero.
    std::memcpy(units.data(), u"ab\0\0c", 12);
    EXPECT_EQ(units, filled(strings));
}

TEST(Buffer, PrependsShiftsAndCopies)
{
    Buffer buffer;
    buffer.put("world");
    EXPECT_TRUE(buffer.prependString8("hello "));
    EXPECT_FALSE(buffer.prependString8(""));
    EXPECT_TRUE(buffer.prepend('>'));
    EXPECT_EQ(std::string(">hello world"), std::string(reinterpret_cast<char*>(buffer.bytes()), 12));

    EXPECT_TRUE(buffer.shiftAt(1, -6)); // drops "hello "
    EXPECT_EQ(6u, buffer.getFillSize());
    EXPECT_EQ(std::string(">world"), std::string(reinterpret_cast<char*>(buffer.bytes()), 6));
    // A positive shift opens a gap: 2 bytes at position 1 move "world" from 1 to 3 and raise the
    // fill size from 6 to 8.
    EXPECT_TRUE(buffer.shiftAt(1, 2));
    EXPECT_EQ(8u, buffer.getFillSize());
    EXPECT_EQ(std::string("world"), std::string(reinterpret_cast<char*>(buffer.bytes()) + 3, 5));
    EXPECT_FALSE(buffer.shiftAt(0, -8)); // not more than the fill size

    Buffer wide;
    wide.put(u"b");
    EXPECT_TRUE(wide.prependString16(u"a"));
    EXPECT_TRUE(wide.prepend(char16('>')));
    std::vector<uint8> units(6);
    std::memcpy(units.data(), u">ab", 6);
    EXPECT_EQ(units, filled(wide));

    Buffer bytes = fromBytes({1, 2, 3, 4});
    // Arguments are source, target and count. The ranges overlap, and a plain forward byte loop
    // would smear the first byte into 1, 1, 1, 1.
    EXPECT_TRUE(bytes.copy(0, 1, 3));
    EXPECT_EQ((std::vector<uint8>{1, 1, 2, 3}), content(bytes, 4));
    EXPECT_TRUE(bytes.copy(2, 3, 2)); // grows to exactly 5
    EXPECT_EQ(5u, bytes.getSize());
    EXPECT_EQ((std::vector<uint8>{1, 1, 2, 2, 3}), content(bytes, 5));
    // Bytes 4 and 5 are asked for, but the size is 5, so the source range runs out.
    EXPECT_FALSE(bytes.copy(4, 0, 2));
    EXPECT_FALSE(bytes.copy(0, 0, 0));
}

TEST(Buffer, ShiftStartMovesTheWholeContent)
{
    Buffer buffer = fromBytes({1, 2, 3, 4});
    buffer.shiftStart(1, 0);
    EXPECT_EQ((std::vector<uint8>{0, 1, 2, 3}), content(buffer, 4));
    // Bytes pushed out at either end are lost and the size stays 4: 1 falls off along with the 0,
    // and the two freed places at the end take the 9.
    buffer.shiftStart(-2, 9);
    EXPECT_EQ((std::vector<uint8>{2, 3, 9, 9}), content(buffer, 4));
    buffer.shiftStart(4, 7);
    EXPECT_EQ((std::vector<uint8>{7, 7, 7, 7}), content(buffer, 4));
}

TEST(Buffer, FillSizeAndTruncation)
{
    Buffer buffer(8, uint8(0));
    EXPECT_FALSE(buffer.setFillSize(9));
    EXPECT_TRUE(buffer.setFillSize(3));
    // Writes from the fill size to the end but leaves the fill size at 3, which is why truncating
    // afterwards drops the fives.
    buffer.fillup(5);
    EXPECT_EQ((std::vector<uint8>{0, 0, 0, 5, 5, 5, 5, 5}), content(buffer, 8));
    EXPECT_TRUE(buffer.truncateToFillSize());
    EXPECT_EQ(3u, buffer.getSize());
    EXPECT_EQ(*buffer[2], 0);
    *buffer[3] = 42; // outside: a scratch zero byte
    // Reads zero again although 42 was just written outside, so such a write does not last.
    EXPECT_EQ(0, *buffer[100]);
    EXPECT_TRUE(buffer.setSize(0));
    EXPECT_EQ(nullptr, buffer.bytes());
    EXPECT_EQ(0u, buffer.getFillSize());
}

TEST(Buffer, TakeAndPassHandOverTheMemory)
{
    Buffer source = fromBytes({1, 2});
    Buffer target;
    target.take(source);
    EXPECT_EQ(nullptr, source.bytes());
    EXPECT_EQ(0u, source.getSize());
    EXPECT_EQ((std::vector<uint8>{1, 2}), filled(target));
    // After pass() the caller owns the memory and has to release it with std::free.
    void* memory = target.pass();
    EXPECT_EQ(0u, target.getSize());
    EXPECT_EQ(nullptr, target.bytes());
    std::free(memory);
}

TEST(Buffer, SwapsWholeUnits)
{
    Buffer buffer = fromBytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_TRUE(buffer.swap(4));
    // Reverses each complete group of 4; the 8 and 9 do not fill a group and stay as they are.
    EXPECT_EQ((std::vector<uint8>{3, 2, 1, 0, 7, 6, 5, 4, 8, 9}), content(buffer, 10));
    EXPECT_FALSE(buffer.swap(3));
    EXPECT_EQ((std::vector<uint8>{3, 2, 1, 0, 7, 6, 5, 4, 8, 9}), content(buffer, 10));
    EXPECT_TRUE(buffer.swap(8));
    EXPECT_EQ((std::vector<uint8>{4, 5, 6, 7, 0, 1, 2, 3, 8, 9}), content(buffer, 10));
    uint8 pair[3] = {1, 2, 3};
    EXPECT_TRUE(Buffer::swap(pair, 3, 2));
    EXPECT_EQ(2, pair[0]);
    EXPECT_EQ(3, pair[2]);
}

TEST(Buffer, HexText)
{
    struct Case
    {
        const char8* text;
        bool ok;
        std::vector<uint8> bytes;
    };
    // An odd digit count, a character that is no hex digit, empty text and null are all refused,
    // and the buffer stays without content.
    for (const Case& test : std::vector<Case>{{"0aFF", true, {0x0A, 0xFF}},
                                              {"0aF", false, {}},
                                              {"0G", false, {}},
                                              {"", false, {}},
                                              {nullptr, false, {}}})
    {
        Buffer buffer;
        EXPECT_EQ(test.ok, buffer.fromHexString(test.text)) << (test.text ? test.text : "null");
        EXPECT_EQ(test.bytes, filled(buffer));
    }

    Buffer buffer = fromBytes({0x0A, 0xFF});
    String text;
    EXPECT_TRUE(buffer.toHexString(text));
    EXPECT_STREQ("0AFF", text.text8());
    EXPECT_FALSE(Buffer().toHexString(text));
}

TEST(Buffer, ConvertsBetweenUtf16AndMultibyteText)
{
    const std::vector<uint8> utf8{0xE6, 0x97, 0xA5, 0xE6, 0x9C, 0xAC, 0xE8, 0xAA, 0x9E};
    // The text is converted with and without a closing zero, and both must give the same fill
    // size, which leaves the zero out.
    for (bool withZero : {true, false})
    {
        Buffer buffer;
        buffer.put(u"日本語");
        if (withZero) buffer.put(char16(0));
        // Nine bytes of UTF-8 from six of UTF-16: nothing may be cut.
        EXPECT_TRUE(buffer.toMultibyteString(65001));
        EXPECT_EQ(utf8, filled(buffer));
        EXPECT_EQ(0, *buffer[9]);

        EXPECT_TRUE(buffer.toWideString(65001));
        EXPECT_EQ(6u, buffer.getFillSize());
        // Compares 8 bytes although 6 are filled: the last two are the zero unit that must follow
        // the text.
        EXPECT_EQ(0, std::memcmp(u"日本語", buffer.bytes(), 8));
    }

    Buffer empty;
    EXPECT_TRUE(empty.toWideString(0));
    EXPECT_TRUE(empty.toMultibyteString(0));
    EXPECT_EQ(0u, empty.getSize());

    // Neither 0xFF nor 0xFE can occur in UTF-8, so the conversion has to fail.
    Buffer invalid = fromBytes({0xFF, 0xFE});
    EXPECT_FALSE(invalid.toWideString(65001));
}

TEST(Buffer, FailedGrowthKeepsTheContent)
{
    Buffer buffer = fromBytes({1, 2, 3});
    buffer.setGrowthStep(1);
    {
        // The buffer is full at 3 bytes, so the calls in this block need new memory and meet the
        // failing hook. Leaving the block restores the old hook, and the same put then succeeds.
        OutOfMemory outOfMemory;
        EXPECT_FALSE(buffer.setSize(100));
        EXPECT_FALSE(buffer.put(uint8(4)));
        EXPECT_FALSE(buffer.prepend('x'));
        EXPECT_FALSE(buffer.copy(0, 3, 2));
        EXPECT_FALSE(buffer.toWideString(0));
    }
    EXPECT_EQ(3u, buffer.getSize());
    EXPECT_EQ((std::vector<uint8>{1, 2, 3}), filled(buffer));
    EXPECT_TRUE(buffer.put(uint8(4)));
    EXPECT_EQ((std::vector<uint8>{1, 2, 3, 4}), filled(buffer));
}

} // namespace
} // namespace Quelmarsh
