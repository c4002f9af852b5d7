/*
 * Pins down the two stored forms of a list: binary, a 32-bit element count followed by the
 * elements, and text, the elements joined by bars. The binary fixture writes into a memory stream
 * and returns the raw bytes, or reads through a view over given bytes, with one swap field setting
 * the byte order for both directions. Some cases go through the process-wide registry by type
 * name, while the last one builds a registry of its own, so that its failing element IO stays
 * local.
 */
#include "core/listserializers.h"

#include "core/memorystream.h"
#include "framework/streams/ibstream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

using Bytes = std::vector<uint8>;
using namespace Structures;

class ListBinaryForm : public ::testing::Test
{
protected:
    template <class List>
    Bytes write(const List& list)
    {
        auto memory = createMemoryStream(4);
        BinaryCoder coder{memory->stream(), 0, swap};
        EXPECT_TRUE(ListDataIO<List>().write(&list, coder));
        Bytes bytes(memory->size());
        // Writing leaves the position at the end of the content, where a read would get nothing.
        memory->rewind();
        memory->stream()->read(bytes.data(), int32(bytes.size()));
        return bytes;
    }
    template <class List>
    bool read(List& list, const Bytes& bytes)
    {
        auto view = createMemoryView(bytes.data(), bytes.size());
        BinaryCoder coder{view->stream(), 0, swap};
        return ListDataIO<List>().read(&list, coder);
    }

    // With 0 the tests expect the low byte first, so a count of 2 is 2, 0, 0, 0; with 1 they
    // expect 0, 0, 0, 2.
    int32 swap = 0;
};

TEST_F(ListBinaryForm, CountThenElements)
{
    EXPECT_EQ((Bytes{2, 0, 0, 0, 0x01, 0x00, 0xFE, 0xFF}), write(Int16List{1, -2}));
    // A string is its own 32-bit length and then its characters without a terminator, so the empty
    // one is four zero bytes.
    EXPECT_EQ((Bytes{2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}), write(StringList{"ab", ""}));
    EXPECT_EQ((Bytes{0, 0, 0, 0}), write(FloatList{}));
    swap = 1;
    EXPECT_EQ((Bytes{0, 0, 0, 2, 0x00, 0x01, 0xFF, 0xFE}), write(Int16List{1, -2}));

    Int16List numbers{9};
    // The 9 already in the list has to go: reading replaces the content and does not append.
    ASSERT_TRUE(read(numbers, {0, 0, 0, 2, 0x00, 0x01, 0xFF, 0xFE}));
    EXPECT_EQ((Int16List{1, -2}), numbers);
    swap = 0;
    StringList texts{"old"};
    ASSERT_TRUE(read(texts, {2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}));
    EXPECT_EQ((StringList{"ab", ""}), texts);
    ASSERT_TRUE(read(texts, {0, 0, 0, 0}));
    EXPECT_TRUE(texts.empty());
}

TEST_F(ListBinaryForm, ShortListKeepsTheAnnouncedCount)
{
    Int32List numbers;
    // The count announces three elements but the bytes hold two. The read fails, yet the list
    // keeps the size 3 with a zero in the last place.
    EXPECT_FALSE(read(numbers, {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ((Int32List{1, 2, 0}), numbers);
    // Three bytes cannot hold the count itself, and then the list ends up empty, although it held
    // three elements before.
    EXPECT_FALSE(read(numbers, {3, 0, 0}));
    EXPECT_TRUE(numbers.empty());
}

TEST_F(ListBinaryForm, HugeCountFailsBeforeTheListGrows)
{
    StringList texts;
    // A count with all bits set cannot be met by the four bytes that follow. The capacity of 0
    // shows that it is refused before memory is reserved.
    EXPECT_FALSE(read(texts, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}));
    EXPECT_EQ(0u, texts.capacity());
    DoubleList numbers;
    EXPECT_FALSE(read(numbers, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}));
    EXPECT_EQ(0u, numbers.capacity());
}

TEST_F(ListBinaryForm, RegisteredSerializersUseTheListForm)
{
    auto memory = createMemoryStream(1);
    BinaryCoder coder{memory->stream()};
    const Int16List list{1, -2};
    ASSERT_TRUE(IORegistry::dataIO("Structures::Int16List")->write(&list, coder));
    memory->rewind();
    Int16List back;
    ASSERT_TRUE(IORegistry::dataIO("Structures::Int16List")->read(&back, coder));
    EXPECT_EQ(list, back);
    // Four bytes of count plus two elements of two bytes each.
    EXPECT_EQ(8u, memory->size());
}

template <class List>
String writeText(const List& list)
{
    // Starts with old text, so a write that appended would be noticed.
    String text = "stale";
    EXPECT_TRUE(ListTextIO<List>().write(&list, text));
    return text;
}

template <class List>
bool readText(List& list, StringView text)
{
    return ListTextIO<List>().read(&list, text);
}

TEST(ListTextForm, ElementsJoinedByBars)
{
    EXPECT_EQ("1|-2|30", writeText(Int32List{1, -2, 30}));
    EXPECT_EQ("0.5|3", writeText(DoubleList{0.5, 3}));
    EXPECT_EQ("a|b c", writeText(StringList{"a", "b c"}));
    EXPECT_EQ("", writeText(FloatList{}));
    // No escaping: an empty element and a separator inside an element do not come back.
    EXPECT_EQ("x||y", writeText(StringList{"x", "", "y"}));
    EXPECT_EQ("a|b", writeText(StringList{"a|b"}));

    String text;
    const UInt8List bytes{7, 255};
    ASSERT_TRUE(IORegistry::textIO("Structures::UInt8List")->write(&bytes, text));
    EXPECT_EQ("7|255", text);
}

TEST(ListTextForm, ReadDropsEmptyPieces)
{
    Int32List numbers{5};
    // Leading, doubled and trailing bars yield no elements.
    EXPECT_TRUE(readText(numbers, "|1||2|"));
    EXPECT_EQ((Int32List{1, 2}), numbers);
    UInt8List bytes;
    EXPECT_TRUE(readText(bytes, "4 | 5"));
    EXPECT_EQ((UInt8List{4, 5}), bytes);
    StringList texts;
    // Spaces around a piece are dropped for strings too, not just for numbers.
    EXPECT_TRUE(readText(texts, "4 | 5"));
    EXPECT_EQ((StringList{"4", "5"}), texts);
    EXPECT_TRUE(readText(texts, "a||"));
    EXPECT_EQ((StringList{"a"}), texts);
    EXPECT_TRUE(readText(texts, "x||y"));
    EXPECT_EQ((StringList{"x", "y"}), texts);
    EXPECT_TRUE(readText(texts, "a|b"));
    EXPECT_EQ((StringList{"a", "b"}), texts);
    EXPECT_TRUE(readText(texts, ""));
    EXPECT_TRUE(texts.empty());
}

TEST(ListTextForm, FailedPieceLeavesZeros)
{
    Int32List numbers;
    EXPECT_FALSE(readText(numbers, "1|x|3"));
    // The three pieces fix the size before they are parsed; parsing ends at "x", so the 3 behind
    // it is not stored and its place stays 0.
    EXPECT_EQ((Int32List{1, 0, 0}), numbers);
}

// Writes the first element it is given, then fails.
struct FailingAfterFirst : TextIO
{
    bool read(void*, StringView&) override { return false; }
    bool write(const void* value, String& text) override
    {
        text = std::to_string(*static_cast<const int32*>(value));
        // The first call sees 0 and succeeds, later ones fail. The text is set in either case, so
        // the caller has to discard it after a failure.
        return calls++ == 0;
    }
    int calls = 0;
};

TEST(ListTextForm, FailedWriteEndsInTheSeparator)
{
    IORegistry registry;
    // Put into the entry directly: the process-wide type stays untouched.
    IORegistry::entry(registry, "int32").textIO = new FailingAfterFirst();
    String text;
    const Int32List numbers{1, 2, 3};
    EXPECT_FALSE(ListTextIO<Int32List>(registry).write(&numbers, text));
    // The bar is added ahead of the second element, whose text "2" is then dropped because its
    // write failed.
    EXPECT_EQ("1|", text);

    // Without an element IO nothing is written.
    auto memory = createMemoryStream(4);
    BinaryCoder coder{memory->stream()};
    EXPECT_FALSE(ListDataIO<Int32List>(registry).write(&numbers, coder));
    // Not even the four bytes of the count go out.
    EXPECT_EQ(0u, memory->size());
}

} // namespace
} // namespace Quelmarsh::Core
