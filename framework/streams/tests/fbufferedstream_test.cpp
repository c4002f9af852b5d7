/*
 * Checks a buffered stream that works in blocks over a memory or file stream, read-only or
 * writable. Changed bytes stay in the block until it is written back, so the file tests let the
 * stream go out of scope before they read the file. Other tests compare it with its inner stream,
 * look at the choice of block size, and try a failing device and a cancelled progress hook.
 */
#include "base/fbuffer.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/fbufferedstream.h"
#include "framework/streams/ffilestream.h"
#include "framework/streams/fmemorystream.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

// Writing leaves the position behind the last byte, so the stream is rewound before it is handed
// out.
Ref<FMemoryStream> memoryWith(const std::string& bytes)
{
    Ref<FMemoryStream> stream(new FMemoryStream);
    stream->writeRaw(bytes.data(), static_cast<int32>(bytes.size()));
    stream->seek(0, 0);
    return stream;
}

// Gives null when the stream is not an FFileStream, which callers assert against. Opening for
// reading with kMayWrite keeps the bytes already in the file, as the write tests need.
Ref<FFileStream> openFile(const std::string& path, int32 mode)
{
    auto native = nativePath(path);
    return Ref<FFileStream>(
        dynamic_cast<FFileStream*>(nativeFileSystem().openReadStream(native.get(), mode)));
}

TEST(BufferedStream, ReadOnlyStopsAtTheEnd)
{
    const std::string bytes = bytePattern(10000);
    auto inner = memoryWith(bytes);
    Ref<FBufferedStream> stream(new FBufferedStream(inner.get(), 4096, false));
    EXPECT_EQ(stream->blockSize(), 4096u);
    // A read-only stream stops a seek at its end, while a writable one may go beyond it and leave
    // a gap.
    EXPECT_EQ(stream->seek(20000, 0), 10000);
    ASSERT_EQ(stream->seek(8000, 0), 8000);
    std::string read(5000, '\0');
    // From 8000 there are 2000 bytes left, so the read comes back short. The next one gives 0, not
    // an error.
    EXPECT_EQ(stream->readRaw(read.data(), 5000), 2000);
    EXPECT_EQ(read.substr(0, 2000), bytes.substr(8000));
    EXPECT_EQ(stream->readRaw(read.data(), 10), 0);
    char byte = 0;
    EXPECT_EQ(stream->writeRaw(&byte, 1), -1);
    // Reads across block boundaries give the inner bytes in order.
    stream->seek(4000, 0);
    // 4000 to 8999 touches three blocks, starting at 0, 4096 and 8192.
    EXPECT_EQ(stream->readRaw(read.data(), 5000), 5000);
    EXPECT_EQ(read, bytes.substr(4000, 5000));
}

TEST(BufferedStream, WritesAreCutBackToTheEndOfAFile)
{
    TemporaryFolder folder;
    writeFile(folder / "f", "");
    {
        auto file = openFile(folder / "f", FFileStream::kMayWrite);
        ASSERT_TRUE(file);
        Ref<FBufferedStream> stream(new FBufferedStream(file.get(), 4096, true));
        EXPECT_EQ(stream->writeRaw("0123456789", 10), 10);
    }
    // The block is 4096 bytes long but 10 were written, so the file must end at 10 with no
    // padding.
    EXPECT_EQ(readFile(folder / "f"), "0123456789");
}

TEST(BufferedStream, AWriteKeepsTheRestOfItsBlock)
{
    TemporaryFolder folder;
    const std::string bytes = bytePattern(100);
    writeFile(folder / "f", bytes);
    {
        auto file = openFile(folder / "f", FFileStream::kMayWrite);
        ASSERT_TRUE(file);
        Ref<FBufferedStream> stream(new FBufferedStream(file.get(), 4096, true));
        // Position 5 lies inside the block, so the old 100 bytes have to be loaded before one is
        // changed; otherwise the write-back would lose the others.
        stream->seek(5, 0);
        EXPECT_EQ(stream->writeRaw("#", 1), 1);
    }
    std::string expected = bytes;
    expected[5] = '#';
    EXPECT_EQ(readFile(folder / "f"), expected);
}

TEST(BufferedStream, WrittenBytesReadBackAtOnce)
{
    auto inner = memoryWith(bytePattern(100));
    Ref<FBufferedStream> stream(new FBufferedStream(inner.get(), 4096, true));
    stream->seek(95, 0);
    ASSERT_EQ(stream->writeRaw("0123456789", 10), 10);
    EXPECT_EQ(stream->getEnd(), 105);
    // 98 is three bytes into the text written at 95, so seven bytes from here are the digits 3 to
    // 9. The last five lie beyond the old end of 100.
    stream->seek(98, 0);
    char read[7] = {};
    EXPECT_EQ(stream->readRaw(read, 7), 7) << "bytes past the old end of the block are readable";
    EXPECT_EQ(std::string(read, 7), "3456789");
    // Across blocks, with a gap that reads as zeros.
    stream->seek(5000, 0);
    ASSERT_EQ(stream->writeRaw("z", 1), 1);
    stream->seek(4095, 0);
    // Starts as ones, so the zeros must come from the stream. The two bytes lie on either side of
    // the block boundary at 4096.
    char gap[2] = {1, 1};
    ASSERT_EQ(stream->readRaw(gap, 2), 2);
    EXPECT_EQ(gap[0], 0);
    EXPECT_EQ(gap[1], 0);
    // The last read left the position at 4097, so an end of 10 is refused, while 5001 lies beyond
    // it.
    EXPECT_FALSE(stream->setEnd(10)) << "not below the position";
    EXPECT_TRUE(stream->setEnd(5001));
}

TEST(BufferedStream, AFailedWriteBackStopsEveryLaterWrite)
{
    // Linux refuses each write to this device as if the disk were full, which makes the write-back
    // fail.
    auto device = nativePath("/dev/full");
    Ref<FFileStream> file(dynamic_cast<FFileStream*>(nativeFileSystem().openReadStream(
        device.get(), FFileStream::kMayWrite | FFileStream::kDescriptorMode)));
    ASSERT_TRUE(file);
    Ref<FBufferedStream> stream(new FBufferedStream(file.get(), 4096, true));
    EXPECT_TRUE(stream->isOk());
    const std::string bytes = bytePattern(5000);
    EXPECT_EQ(stream->writeRaw(bytes.data(), 5000), -1) << "the first block cannot go back";
    EXPECT_FALSE(stream->isOk());
    // One byte would fit in the buffer, yet it is refused: the error stays once a block has been
    // lost.
    EXPECT_EQ(stream->writeRaw("a", 1), -1);
}

TEST(BufferedStream, LinesReadAsFromTheInnerStream)
{
    // Mixes both line endings, an empty line, outer spaces and a last line with no ending. The
    // unbuffered stream supplies the expected result for each line.
    const std::string text = "first\r\nsecond\n\n  third  \nlast";
    auto direct = memoryWith(text);
    auto inner = memoryWith(text);
    Ref<FBufferedStream> stream(new FBufferedStream(inner.get(), 4096, false));
    Buffer expected;
    Buffer actual;
    for (;;)
    {
        const bool more = direct->readLine(expected, true);
        ASSERT_EQ(stream->readLine(actual, true), more);
        if (!more) break;
        EXPECT_STREQ(reinterpret_cast<const char*>(actual.bytes()),
                     reinterpret_cast<const char*>(expected.bytes()));
    }
}

TEST(BufferedStream, WriterBlockFollowsTheVolume)
{
    struct Case
    {
        int32 volumeBlock;
        uint32 requested;
        uint32 expected;
    };
    // A request that is a multiple of the volume's block is kept. 6000 goes down to 4096, and 1000
    // or a block larger than the request is raised to one whole block. A volume block of 0 leaves
    // the request alone.
    const Case cases[] = {
        {4096, 65536, 65536}, {131072, 65536, 131072}, {0, 65536, 65536},
        {4096, 6000, 4096},   {4096, 1000, 4096},
    };
    for (const Case& c : cases)
    {
        FFileStream::OpenFile opened;
        opened.blockSize = c.volumeBlock;
        Ref<FFileStream> file(new FFileStream(0, opened, nullptr, FFileType()));
        EXPECT_EQ(bufferSizeFor(file.get(), c.requested), c.expected) << c.volumeBlock << " " << c.requested;
    }
    // A memory stream has no volume, so even the uneven 6000 stays.
    Ref<FMemoryStream> memory(new FMemoryStream);
    EXPECT_EQ(bufferSizeFor(memory.get(), 6000), 6000u);

    TemporaryFolder folder;
    auto path = nativePath(folder / "w");
    Ref<FFileStream> file(dynamic_cast<FFileStream*>(nativeFileSystem().openWriteStream(
        path.get(), FFileStream::kMayWrite | FFileStream::kDescriptorMode)));
    ASSERT_TRUE(file);
    Ref<FBufferedStream> writer(createBufferedWriter(file.get(), 65536));
    // The real volume's block size differs between machines, so the writer is compared with the
    // function and not with a number.
    EXPECT_EQ(writer->blockSize(), bufferSizeFor(file.get(), 65536));
}

TEST(BufferedStream, ACancelledHookStopsReadsAndWrites)
{
    auto inner = memoryWith(bytePattern(100));
    Ref<FBufferedStream> stream(new FBufferedStream(inner.get(), 4096, true));
    Ref<RecordingHook> hook(new RecordingHook);
    bool cancelled = true;
    hook->setCancelFlag(&cancelled);
    stream->setProgressHook(hook.get(), 0);
    char byte = 0;
    EXPECT_EQ(stream->readRaw(&byte, 1), -1);
    EXPECT_EQ(stream->writeRaw(&byte, 1), -1);
    // The hook was given the address of the flag, so clearing the variable is enough to lift the
    // cancel.
    cancelled = false;
    stream->setProgressHook(hook.get(), 50);
    stream->seek(40, 0);
    // With a threshold of 50, the move from 0 to 40 is not reported; reaching 90 is.
    EXPECT_TRUE(hook->values.empty()) << "within the threshold";
    stream->seek(90, 0);
    EXPECT_EQ(hook->current, 90);
}

TEST(BufferedStream, OwnFacesStayItsOwn)
{
    auto inner = memoryWith("abc");
    Ref<FBufferedStream> stream(new FBufferedStream(inner.get(), 4096, false));
    void* face = nullptr;
    // The wrapper answers for IBStream itself; handing out the inner stream's face would let
    // callers bypass the buffer. Each successful query adds a reference, which is released here.
    ASSERT_EQ(stream->queryInterface(IBStream::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<IBStream*>(stream.get()));
    static_cast<IBStream*>(face)->release();
    ASSERT_EQ(stream->queryInterface(IMemoryStream::iid, &face), kResultOk)
        << "other faces are the inner stream's";
    static_cast<FUnknown*>(face)->release();
}

} // namespace
} // namespace Quelmarsh
