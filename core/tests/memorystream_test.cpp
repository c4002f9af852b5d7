/*
 * Exercises the memory streams from two sides: as an IBStream that reads, writes and seeks, and as
 * a view that offers size, capacity, text and the stored block. Streams come from
 * createMemoryStream by kind number or, where a test looks into the storage, from an adapter
 * around a chunk or block buffer that uses the test allocator. That allocator counts down a shared
 * budget to make growth fail at a chosen allocation. Size, capacity and position are checked
 * separately, since clearing or taking the content leaves the position where it was.
 */
#include "core/memorystream.h"

#include "core/memorystreambase.h"
#include "core/memorystreamblockbuffer.h"
#include "core/memorystreamchunkbuffer.h"
#include "core/memorystreamreadonlybuffer.h"
#include "framework/streams/ibstream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Quelmarsh::Core
{
namespace
{

// C-heap allocations with a budget: once it is used up every allocation fails.
struct BudgetAllocator
{
    // A positive value is the number of allocations that still succeed, and 0 fails them all.
    static inline int budget = -1; // unlimited

    static void* allocate(std::size_t bytes)
    {
        // Tested before the countdown, which therefore stops at 0 and cannot slide to -1, where
        // the limit would be off again.
        if (budget == 0) return nullptr;
        if (budget > 0) --budget;
        return std::malloc(bytes);
    }
    // Freeing gives nothing back to the budget.
    static void deallocate(void* block) { std::free(block); }
};

using TestChunkBuffer = Memory::ChunkBuffer<BudgetAllocator, 4096>;
using TestBlockBuffer = Memory::BlockBuffer<BudgetAllocator, Memory::BufferGrow<200>>;

template <class Buffer>
Adapter<Buffer> makeAdapter()
{
    return Adapter<Buffer>(new MemoryStreamBase<Buffer>());
}

class MemoryStream : public ::testing::Test
{
protected:
    // Runs even when an ASSERT has left the test early, so a used-up budget cannot starve the next
    // test.
    void TearDown() override { BudgetAllocator::budget = -1; }
};

std::vector<uint8> contentOf(const IMemoryStreamView& view)
{
    const std::string text = view.toText();
    // toText puts one character before and one after the content, and both are cut off here. They
    // are present for an empty stream too, so the range is valid then as well.
    std::vector<uint8> bytes(text.begin() + 1, text.end() - 1);
    for (uint8& b : bytes)
        b = b == 0x10 ? 0 : b; // the tests write no 0x10 bytes of their own
    return bytes;
}

int64 positionOf(IBStream* stream)
{
    // Starts at a value no valid position has, so a tell that stores nothing is noticed.
    int64 at = -1;
    EXPECT_EQ(kResultOk, stream->tell(&at));
    return at;
}

TEST_F(MemoryStream, ReadStopsAtTheEndOfContentInEveryKind)
{
    for (int32 kind = 1; kind <= 7; ++kind)
    {
        auto view = createMemoryStream(kind);
        ASSERT_NE(nullptr, view) << kind;
        IBStream* s = view->stream();
        int32 count = -1;
        ASSERT_EQ(kResultOk, s->write("abcd", 4, &count));
        EXPECT_EQ(4, count);
        view->rewind();
        char out[10] = {};
        // Asking for 10 bytes with 4 left still succeeds, and the count tells how many came. Only
        // the next read, which gets nothing, answers kResultFalse.
        EXPECT_EQ(kResultOk, s->read(out, 10, &count));
        EXPECT_EQ(4, count);
        EXPECT_EQ(0, std::memcmp(out, "abcd", 4));
        EXPECT_EQ(kResultFalse, s->read(out, 10, &count));
        EXPECT_EQ(0, count);

        // A null buffer skips bytes.
        ASSERT_EQ(kResultOk, s->seek(1, IBStream::kSeekSet));
        EXPECT_EQ(kResultOk, s->read(nullptr, 2, &count));
        EXPECT_EQ(2, count);
        // Skipping moves the position like a real read: from 1 by 2 bytes to 3.
        EXPECT_EQ(3, positionOf(s));
    }
    for (int32 kind : {0, 8, 9, -1})
        EXPECT_EQ(nullptr, createMemoryStream(kind)) << kind;
}

TEST_F(MemoryStream, ChunkedWriteFillsWholeChunks)
{
    auto stream = makeAdapter<TestChunkBuffer>();
    const std::vector<uint8> bytes(5000, 0xAB);
    int32 count = 0;
    ASSERT_EQ(kResultOk, stream.stream()->write(bytes.data(), 5000, &count));
    EXPECT_EQ(5000, count);
    const TestChunkBuffer& buffer = stream.streamBase().storage();
    // 5000 bytes need two chunks, and growth by writing allocates them whole: 2 * 4096 = 8192. The
    // second chunk then uses 5000 - 4096 = 904 bytes.
    EXPECT_EQ(8192u, buffer.capacity());
    EXPECT_EQ(5000u, buffer.size());
    ASSERT_EQ(2u, buffer.chunkCount());
    EXPECT_EQ(4096u, buffer.chunk(0).allocated);
    EXPECT_EQ(4096u, buffer.chunk(1).allocated);
    EXPECT_EQ(4096u, buffer.chunk(0).used);
    EXPECT_EQ(904u, buffer.chunk(1).used);
    EXPECT_EQ(bytes, contentOf(stream));
}

TEST_F(MemoryStream, ChunkedReserveIsExactAndLaterGrowthFillsTheShortChunk)
{
    auto stream = makeAdapter<TestChunkBuffer>();
    stream.reserve(5000);
    const TestChunkBuffer& buffer = stream.streamBase().storage();
    // Unlike growth by writing, reserve does not round up: the last chunk gets just the missing
    // 904 bytes.
    EXPECT_EQ(5000u, buffer.capacity());
    ASSERT_EQ(2u, buffer.chunkCount());
    EXPECT_EQ(4096u, buffer.chunk(0).allocated);
    EXPECT_EQ(904u, buffer.chunk(1).allocated);

    std::vector<uint8> bytes(5001);
    // 4096 is not a multiple of 26, so chunks that were swapped or shifted by a chunk's length
    // would show in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8('a' + i % 26);
    ASSERT_EQ(kResultOk, stream.stream()->write(bytes.data(), 4000));
    // Crosses the chunk border and the reserved end in one write: 96 bytes fill the first chunk
    // and 905 go to the second, one more than its 904, so that chunk is enlarged to the full 4096.
    ASSERT_EQ(kResultOk, stream.stream()->write(bytes.data() + 4000, 1001));
    EXPECT_EQ(8192u, buffer.capacity());
    EXPECT_EQ(4096u, buffer.chunk(1).allocated);
    EXPECT_EQ(bytes, contentOf(stream));
}

TEST_F(MemoryStream, ChunkedTruncationCutsTheLastChunk)
{
    auto stream = makeAdapter<TestChunkBuffer>();
    std::vector<uint8> bytes(8192);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8('a' + i % 23);
    ASSERT_EQ(kResultOk, stream.stream()->write(bytes.data(), 8192));
    ASSERT_TRUE(stream.resize(5000));
    const TestChunkBuffer& buffer = stream.streamBase().storage();
    // Truncation gives memory back as well: the second chunk is cut from 4096 to 904 bytes, not
    // just marked as less used.
    EXPECT_EQ(5000u, buffer.capacity());
    EXPECT_EQ(5000u, buffer.size());
    EXPECT_EQ(904u, buffer.chunk(1).allocated);
    EXPECT_EQ(904u, buffer.chunk(1).used);
    bytes.resize(5000);
    EXPECT_EQ(bytes, contentOf(stream));

    // Resizing to the present size changes nothing and is answered with false.
    EXPECT_FALSE(stream.resize(5000));
    // The new end lies in the first chunk, so the second one goes and the first is cut to 100
    // bytes.
    ASSERT_TRUE(stream.resize(100));
    EXPECT_EQ(1u, buffer.chunkCount());
    EXPECT_EQ(100u, buffer.capacity());
    ASSERT_TRUE(stream.resize(0));
    EXPECT_EQ(0u, buffer.chunkCount());
    EXPECT_EQ(0u, buffer.capacity());
}

TEST_F(MemoryStream, OverwriteKeepsUsedCountsAndTakeHandsOverInOrder)
{
    auto stream = makeAdapter<TestChunkBuffer>();
    std::vector<uint8> bytes(6000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8('a' + i % 19);
    IBStream* s = stream.stream();
    ASSERT_EQ(kResultOk, s->write(bytes.data(), 6000));
    ASSERT_EQ(kResultOk, s->seek(10, IBStream::kSeekSet));
    ASSERT_EQ(kResultOk, s->write("0123456789", 10));
    std::memcpy(bytes.data() + 10, "0123456789", 10);
    // The overwrite ended at byte 20 of a full chunk and must not pull its used count back to
    // there.
    EXPECT_EQ(4096u, stream.streamBase().storage().chunk(0).used);

    // Joins the chunks into one block that keeps their total capacity, 2 * 4096, while its size is
    // the 6000 bytes written.
    Memory::Block block = stream.take();
    ASSERT_NE(nullptr, block.data);
    EXPECT_EQ(6000u, block.size);
    EXPECT_EQ(8192u, block.capacity);
    EXPECT_EQ(0, std::memcmp(block.data, bytes.data(), 6000));
    // The block belongs to the caller after take, and std::free matches the malloc in
    // BudgetAllocator.
    std::free(block.data);
    EXPECT_EQ(0u, stream.size());
    EXPECT_EQ(0u, stream.capacity());
    EXPECT_EQ(20, positionOf(s)); // take keeps the position

    // Reading beyond the size reads nothing.
    char out[4];
    int32 count = -1;
    EXPECT_EQ(kResultFalse, s->read(out, 4, &count));
    EXPECT_EQ(0, count);
}

TEST_F(MemoryStream, TakeOfAnUnwrittenStreamIsEmpty)
{
    for (int32 kind : {1, 4})
    {
        auto stream = createMemoryStream(kind);
        Memory::Block block = stream->take();
        EXPECT_EQ(0u, block.size);
        // Freeing is fine even if the data pointer is null, because std::free accepts that.
        std::free(block.data);
    }
}

TEST_F(MemoryStream, WriteAfterClearZeroFillsTheGap)
{
    for (int32 kind = 1; kind <= 7; ++kind)
    {
        auto stream = createMemoryStream(kind);
        IBStream* s = stream->stream();
        // Filled with ones so that old bytes which survive the clear would show up in the gap.
        const std::vector<uint8> ones(150, 1);
        ASSERT_EQ(kResultOk, s->write(ones.data(), 150));
        ASSERT_EQ(kResultOk, s->seek(100, IBStream::kSeekSet));
        stream->clear();
        EXPECT_EQ(100, positionOf(s));
        char out;
        EXPECT_EQ(kResultFalse, s->read(&out, 1));
        ASSERT_EQ(kResultOk, s->write("x", 1));
        // The position stayed at 100, so the new byte lands there: 100 zero bytes of gap plus one.
        EXPECT_EQ(101u, stream->size());
        std::vector<uint8> expected(101, 0);
        expected[100] = 'x';
        EXPECT_EQ(expected, contentOf(*stream)) << kind;

        // A null source leaves zero bytes.
        ASSERT_EQ(kResultOk, s->write(nullptr, 3));
        EXPECT_EQ(104u, stream->size());
        expected.resize(104, 0);
        EXPECT_EQ(expected, contentOf(*stream)) << kind;

        // Unlike clear, reset also takes the position back to the start.
        stream->reset();
        EXPECT_EQ(0, positionOf(s));
        EXPECT_EQ(0u, stream->size());
    }
}

TEST_F(MemoryStream, SeekChecksModeAndTarget)
{
    auto stream = createMemoryStream(1);
    IBStream* s = stream->stream();
    ASSERT_EQ(kResultOk, s->write("abcdef", 6));
    ASSERT_EQ(kResultOk, s->seek(2, IBStream::kSeekSet));
    // The rows depend on their order, as each starts where the one before it left the position.
    // The refused ones go before the start, go past the end, use an unknown mode, or would
    // overflow when added to the position; all leave it at 2. After that, the end is 6, 2 back
    // from there is 4, and 6 back from the end is 0.
    const struct
    {
        int64 offset;
        int32 mode;
        tresult result;
        int64 position;
    } cases[] = {
        {-1, 0, kInvalidArgument, 2}, {1, 2, kInvalidArgument, 2},
        {0, 3, kInvalidArgument, 2},  {std::numeric_limits<int64>::max(), 1, kInvalidArgument, 2},
        {0, 2, kResultOk, 6},         {-2, 1, kResultOk, 4},
        {-6, 2, kResultOk, 0},        {6, 0, kResultOk, 6},
    };
    for (const auto& c : cases)
    {
        int64 result = -1;
        EXPECT_EQ(c.result, s->seek(c.offset, c.mode, &result)) << c.offset << " " << c.mode;
        // Checked for refused seeks too, which must not move the position.
        EXPECT_EQ(c.position, positionOf(s)) << c.offset << " " << c.mode;
        if (c.result == kResultOk)
        {
            EXPECT_EQ(c.position, result);
        }
    }
}

TEST_F(MemoryStream, ToTextFramesTheWholeContent)
{
    const struct
    {
        // Built with explicit lengths, because a zero byte would end a plain literal. A zero is
        // shown as 0x10 and a real 0x10 stays as it is, so the two look alike in the text.
        std::string content;
        std::string framed; // with the terminator
    } cases[] = {
        {std::string("\x41\x00\x42", 3), std::string("\x02\x41\x10\x42\x03\x00", 6)},
        {std::string("\x00\x10", 2), std::string("\x02\x10\x10\x03\x00", 5)},
        {"", std::string("\x02\x03\x00", 3)},
    };
    for (int32 kind : {1, 4})
    {
        for (const auto& c : cases)
        {
            auto stream = createMemoryStream(kind);
            ASSERT_EQ(kResultOk, stream->stream()->write(c.content.data(), int32(c.content.size())));
            const std::string text = stream->toText();
            // The extra character is the terminator behind the text, which size() does not count.
            EXPECT_EQ(c.framed, std::string(text.c_str(), text.size() + 1));
        }
    }
}

TEST_F(MemoryStream, BlockGrowthSequences)
{
    // All four kinds start at 32 bytes and then grow by a factor of 3, 2, 1.5 or 1.25. Fractions
    // are dropped: 50 * 1.25 = 62.5 becomes 62.
    const struct
    {
        int32 kind;
        std::vector<std::size_t> capacities;
    } cases[] = {
        {4, {32, 96, 288, 864}},
        {5, {32, 64, 128, 256}},
        {6, {32, 48, 72, 108}},
        {7, {32, 40, 50, 62}},
    };
    for (const auto& c : cases)
    {
        auto stream = createMemoryStream(c.kind);
        std::vector<std::size_t> seen;
        while (seen.size() < c.capacities.size())
        {
            // Writing single bytes makes each growth step visible; a larger write could jump over
            // one.
            ASSERT_EQ(kResultOk, stream->stream()->write("z", 1));
            if (seen.empty() || seen.back() != stream->capacity()) seen.push_back(stream->capacity());
        }
        EXPECT_EQ(c.capacities, seen) << c.kind;
    }
}

TEST_F(MemoryStream, BlockReserveShrinkAndTake)
{
    auto stream = createMemoryStream(5);
    stream->reserve(5000);
    // The block gets the reserved size exactly, not the next step of its growth sequence.
    EXPECT_EQ(5000u, stream->capacity());
    // Asking for less than is there does not shrink the block.
    stream->reserve(10);
    EXPECT_EQ(5000u, stream->capacity());
    ASSERT_EQ(kResultOk, stream->stream()->write("hello", 5));
    stream->shrinkToFit();
    EXPECT_EQ(5u, stream->capacity());
    ASSERT_TRUE(stream->resize(2));
    // Resizing downwards cuts the block itself, not only the size.
    EXPECT_EQ(2u, stream->capacity());
    EXPECT_FALSE(stream->resize(2));
    Memory::Block block = stream->take();
    EXPECT_EQ(2u, block.size);
    EXPECT_EQ(2u, block.capacity);
    EXPECT_EQ(0, std::memcmp(block.data, "he", 2));
    std::free(block.data);
    EXPECT_EQ(0u, stream->capacity());
    EXPECT_FALSE(stream->resize(0)); // already empty
}

TEST_F(MemoryStream, FailedGrowthChangesNothing)
{
    // The first growth fails at the chunk table.
    {
        auto stream = makeAdapter<TestChunkBuffer>();
        BudgetAllocator::budget = 0;
        EXPECT_EQ(kResultFalse, stream.stream()->write("a", 1));
        EXPECT_EQ(0u, stream.capacity());
        BudgetAllocator::budget = -1;
    }
    // Growth that fails at the re-allocated short chunk, at the first or at the second new chunk.
    for (int budget : {0, 1, 2})
    {
        auto stream = makeAdapter<TestChunkBuffer>();
        IBStream* s = stream.stream();
        ASSERT_EQ(kResultOk, s->write("abc", 3));
        stream.shrinkToFit(); // one 3-byte chunk
        const TestChunkBuffer& buffer = stream.streamBase().storage();
        ASSERT_EQ(3u, buffer.capacity());
        // With the 3 bytes present, 9003 are needed, which takes three chunks: the short one
        // enlarged to 4096 and two new ones. Budgets of 0, 1 and 2 therefore fail at the first,
        // second and third of these allocations.
        BudgetAllocator::budget = budget;
        const std::vector<uint8> big(9000, 7);
        int32 count = -1;
        EXPECT_EQ(kResultFalse, s->write(big.data(), 9000, &count)) << budget;
        EXPECT_EQ(0, count);
        EXPECT_EQ(3u, buffer.size());
        // Even when the short chunk was already enlarged or a new one obtained, the failure takes
        // the storage back to its single 3-byte chunk.
        EXPECT_EQ(3u, buffer.capacity());
        EXPECT_EQ(1u, buffer.chunkCount());
        EXPECT_EQ(3, positionOf(s));
        EXPECT_EQ((std::vector<uint8>{'a', 'b', 'c'}), contentOf(stream));
        BudgetAllocator::budget = -1;
        // The same write goes through once memory is available, so the failed attempt left the
        // stream usable.
        EXPECT_EQ(kResultOk, s->write(big.data(), 9000, &count));
        EXPECT_EQ(9003u, buffer.size());
    }

    auto block = makeAdapter<TestBlockBuffer>();
    ASSERT_EQ(kResultOk, block.stream()->write("abc", 3));
    BudgetAllocator::budget = 0;
    int32 count = -1;
    // 3 + 100 bytes exceed the capacity of 32, so this write has to allocate, and the budget of 0
    // refuses that.
    EXPECT_EQ(kResultFalse, block.stream()->write(nullptr, 100, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(32u, block.capacity());
    EXPECT_EQ(3u, block.size());
    EXPECT_EQ(3, positionOf(block.stream()));
    EXPECT_FALSE(block.resize(1000));
    // Shrinking cannot fail: the longer block is kept when no new one comes.
    EXPECT_TRUE(block.resize(1));
    EXPECT_EQ(1u, block.size());
    // With memory available the capacity would have been cut along with the size.
    EXPECT_EQ(32u, block.capacity());
}

TEST_F(MemoryStream, RefusesBadArguments)
{
    auto stream = createMemoryStream(4);
    IBStream* s = stream->stream();
    int32 count = -1;
    EXPECT_EQ(kInvalidArgument, s->write("abc", -1, &count));
    // The count is set to 0 even when the call is refused, so callers do not see an old value.
    EXPECT_EQ(0, count);
    EXPECT_EQ(0u, stream->size());
    count = -1;
    EXPECT_EQ(kInvalidArgument, s->read(nullptr, -5, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(kInvalidArgument, s->tell(nullptr));

    // Starts out non-null, so that the refused query has to clear it.
    void* object = &count;
    EXPECT_EQ(kNoInterface, s->queryInterface(InterfaceIds::kSizeableStream, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(kInvalidArgument, s->queryInterface(IBStream::iid, nullptr));
    for (const FUID& id : {FUnknown::iid, IBStream::iid})
    {
        ASSERT_EQ(kResultOk, s->queryInterface(id, &object));
        EXPECT_EQ(static_cast<void*>(s), object);
        // A successful query adds a reference that the caller has to give back.
        s->release();
    }
}

TEST_F(MemoryStream, ReadOnlyStreamsNeverWrite)
{
    const char memory[] = {'q', 'r', 's'};
    auto view = createMemoryView(memory, 3);
    EXPECT_EQ(3u, view->capacity());
    IBStream* s = view->stream();
    int32 count = -1;
    EXPECT_EQ(kResultFalse, s->write("xyz", 3, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ('q', memory[0]);
    char out[3];
    // The refused write left the position at 0, so all three bytes can still be read.
    ASSERT_EQ(kResultOk, s->read(out, 3, &count));
    EXPECT_EQ(0, std::memcmp(out, "qrs", 3));

    // Comes without an adapter, so the test holds the reference itself and has to release it.
    IBStream* raw = createReadOnlyStream(memory, 3);
    ASSERT_EQ(kResultOk, raw->seek(-1, IBStream::kSeekEnd));
    ASSERT_EQ(kResultOk, raw->read(out, 3, &count));
    // One byte before the end leaves a single byte to read, although three were asked for.
    EXPECT_EQ(1, count);
    EXPECT_EQ('s', out[0]);
    EXPECT_EQ(0u, raw->release());

    // A null pointer makes an empty view, whatever size is given with it.
    auto empty = createMemoryView(nullptr, 10);
    EXPECT_EQ(0u, empty->size());
}

TEST_F(MemoryStream, StreamOutlivesItsAdapterWhileReferenced)
{
    IBStream* kept = nullptr;
    {
        auto stream = createMemoryStream(2);
        kept = stream->stream();
        // The extra reference keeps the stream and its content alive when the adapter goes at the
        // end of this block.
        kept->addRef();
        ASSERT_EQ(kResultOk, kept->write("abc", 3));
    }
    ASSERT_EQ(kResultOk, kept->seek(0, IBStream::kSeekSet));
    char out[3];
    ASSERT_EQ(kResultOk, kept->read(out, 3));
    EXPECT_EQ(0, std::memcmp(out, "abc", 3));
    // The answer 0 shows that the adapter had given up its own reference and this was the last
    // one.
    EXPECT_EQ(0u, kept->release());
}

} // namespace
} // namespace Quelmarsh::Core
