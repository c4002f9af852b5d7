/*
 * Checks FFileStream against real files in a temporary folder, opened through the native file
 * system. The parameterized tests run once buffered and once in descriptor mode and expect the
 * same positions, sizes and contents from both. The others cover what belongs to one mode or
 * state: turning between reads and writes, a stream that was never opened, progress hooks and a
 * device without room. Results are mostly confirmed by reading the file back by its path, apart
 * from the stream under test.
 */
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "framework/streams/ffilestream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

constexpr int32 kBuffered = FFileStream::kMayWrite;
constexpr int32 kDescriptor = FFileStream::kMayWrite | FFileStream::kDescriptorMode;

class FileStreamTest : public ::testing::Test
{
protected:
    // The cast gives null when opening fails or yields another kind of stream, which is why the
    // tests assert the result before they use it.
    Ref<FFileStream> open(const std::string& name, int32 mode, bool forWriting)
    {
        auto path = nativePath(folder / name);
        FStream* stream = forWriting ? nativeFileSystem().openWriteStream(path.get(), mode)
                                     : nativeFileSystem().openReadStream(path.get(), mode);
        return Ref<FFileStream>(dynamic_cast<FFileStream*>(stream));
    }

    TemporaryFolder folder;
};

// The same expectations in both ways of working.
class FileStreamModes : public FileStreamTest, public ::testing::WithParamInterface<int32>
{
};

// The position is traced through all three modes: 40 from the start, plus 10 is 50, the end is
// 100, and the end plus 5 is 105, beyond the last byte. The unknown mode 3 answers -1 and must
// leave the position at 105.
TEST_P(FileStreamModes, SizeLeavesThePositionAndSeeksAreAbsolute)
{
    writeFile(folder / "f", bytePattern(100));
    auto stream = open("f", GetParam(), false);
    ASSERT_TRUE(stream && stream->isOpen());
    EXPECT_EQ(stream->seek(40, 0), 40);
    int64 size = 0;
    EXPECT_EQ(stream->getStreamSize(size), kResultOk);
    EXPECT_EQ(size, 100);
    EXPECT_EQ(stream->tell(), 40);
    EXPECT_EQ(stream->seek(10, 1), 50);
    EXPECT_EQ(stream->seek(0, 2), 100);
    EXPECT_EQ(stream->seek(5, 2), 105) << "mode 2 is the end plus the offset";
    EXPECT_EQ(stream->seek(0, 3), -1);
    EXPECT_EQ(stream->tell(), 105);
    EXPECT_TRUE(stream->rewind());
    char bytes[4] = {};
    EXPECT_EQ(stream->readRaw(bytes, 4), 4);
    EXPECT_EQ(std::string(bytes, 4), bytePattern(4));
}

// The stream comes from openReadStream, but its mode includes kMayWrite in both runs, and resizing
// must work on it. The empty file is read back while the stream is still open, so the new size has
// to reach the file at once.
TEST_P(FileStreamModes, SettingTheSizeTruncatesAndExtends)
{
    writeFile(folder / "f", bytePattern(100));
    auto stream = open("f", GetParam(), false);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->setStreamSize(0), kResultOk);
    EXPECT_EQ(readFile(folder / "f"), "");
    EXPECT_EQ(stream->setStreamSize(30), kResultOk);
    EXPECT_EQ(stream->getSize(), 30);
}

TEST_P(FileStreamModes, WritesReachTheFile)
{
    auto stream = open("new", GetParam(), true);
    ASSERT_TRUE(stream);
    const std::string bytes = bytePattern(5000);
    EXPECT_EQ(stream->writeRaw(bytes.data(), 5000), 5000);
    stream->flush();
    EXPECT_FALSE(stream->hasError());
    // Drops the test's reference before the file is read back, so the comparison sees what remains
    // after the stream is gone.
    stream.reset();
    EXPECT_EQ(readFile(folder / "new"), bytes);
}

INSTANTIATE_TEST_SUITE_P(BufferedAndDescriptor, FileStreamModes, ::testing::Values(kBuffered, kDescriptor));

// No seek or flush stands between the write, the read and the next write, so the stream has to
// manage each turn itself. Ten digits cover 0 to 9, the read takes 10 to 14, and "XY" lands on 15
// and 16. The old bytes from 17 on survive, and the file stays 30 bytes long.
TEST_F(FileStreamTest, BufferedReadsAndWritesFollowEachOther)
{
    auto stream = open("f", kBuffered, true);
    ASSERT_TRUE(stream);
    const std::string bytes = bytePattern(30);
    ASSERT_EQ(stream->writeRaw(bytes.data(), 30), 30);
    ASSERT_EQ(stream->seek(0, 0), 0);
    ASSERT_EQ(stream->writeRaw("0123456789", 10), 10);
    char read[5] = {};
    ASSERT_EQ(stream->readRaw(read, 5), 5);
    EXPECT_EQ(std::string(read, 5), bytes.substr(10, 5)) << "the read starts after the write";
    ASSERT_EQ(stream->writeRaw("XY", 2), 2);
    EXPECT_EQ(stream->tell(), 17) << "the write goes where the read stopped";
    stream.reset();
    EXPECT_EQ(readFile(folder / "f"), "0123456789" + bytes.substr(10, 5) + "XY" + bytes.substr(17));
}

TEST_F(FileStreamTest, DescriptorModeKnowsTheVolumeBlockAndWritesOnly)
{
    auto stream = open("d", FFileStream::kDescriptorMode, true);
    ASSERT_TRUE(stream);
    EXPECT_GT(stream->getBlockSize(), 0);
    EXPECT_EQ(stream->getFile(), nullptr);
    ASSERT_EQ(stream->writeRaw("abc", 3), 3);
    char byte = 0;
    EXPECT_LT(stream->readRaw(&byte, 1), 0) << "write-only without 0x02 or 0x08";
    // Asked without a flush first: the three bytes must already count.
    EXPECT_EQ(stream->getSize(), 3);
}

// Transfers on a closed stream answer 0, while tell and seek answer -1. The end of the file is
// reported as reached, so a loop that waits for it finishes.
TEST_F(FileStreamTest, AStreamThatIsNotOpen)
{
    Ref<FFileStream> stream(new FFileStream);
    char byte = 0;
    EXPECT_FALSE(stream->isOpen());
    EXPECT_EQ(stream->readRaw(&byte, 1), 0);
    EXPECT_EQ(stream->writeRaw(&byte, 1), 0);
    EXPECT_EQ(stream->tell(), -1);
    EXPECT_EQ(stream->seek(0, 0), -1);
    EXPECT_EQ(stream->getSize(), 0);
    EXPECT_TRUE(stream->isEndOfFile());
    EXPECT_EQ(stream->clone(), nullptr);
}

// The flag is set before the first transfer, so both calls must answer -1, unlike the 0 of a
// stream that is not open. The file stays as it was, and the hook records no progress.
TEST_F(FileStreamTest, ACancelledHookStopsTransfers)
{
    writeFile(folder / "f", "before");
    auto stream = open("f", kBuffered, false);
    ASSERT_TRUE(stream);
    Ref<RecordingHook> hook(new RecordingHook);
    bool cancelled = true;
    hook->setCancelFlag(&cancelled);
    stream->setProgressHook(hook.get(), 0);
    EXPECT_EQ(stream->writeRaw("after!", 6), -1);
    char bytes[6] = {};
    EXPECT_EQ(stream->readRaw(bytes, 6), -1);
    stream.reset();
    EXPECT_EQ(readFile(folder / "f"), "before");
    EXPECT_TRUE(hook->values.empty());
}

// With a divisor of 10, reads of 250 and 105 bytes bring the hook to 35, the half step being
// dropped. An absolute seek to 500 sets it to 50 instead of adding to it, and rewinding sets it to
// 0.
TEST_F(FileStreamTest, TransfersMoveTheHookByTheScaledCount)
{
    writeFile(folder / "f", bytePattern(1000));
    auto stream = open("f", kBuffered, false);
    ASSERT_TRUE(stream);
    Ref<RecordingHook> hook(new RecordingHook);
    hook->setDivisor(10);
    stream->setProgressHook(hook.get(), 0);
    char bytes[250];
    stream->readRaw(bytes, 250);
    stream->readRaw(bytes, 105);
    EXPECT_EQ(hook->current, 35);
    stream->seek(500, 0);
    EXPECT_EQ(hook->current, 50);
    stream->seek(0, 2);
    EXPECT_EQ(hook->current, 50) << "a seek from the end leaves the hook";
    stream->rewind();
    EXPECT_EQ(hook->current, 0);
}

// On Linux, /dev/full opens normally but fails writes with ENOSPC. The results of the write and
// the flush are not checked, since either may be the one to meet the error; what counts is that it
// is still there afterwards. getError(true) gives the system's number, getError(false) the
// stream's own code, and clearError removes it.
TEST_F(FileStreamTest, AFullDeviceKeepsItsError)
{
    auto path = nativePath("/dev/full");
    Ref<FFileStream> stream(dynamic_cast<FFileStream*>(nativeFileSystem().openWriteStream(path.get(), 0)));
    ASSERT_TRUE(stream);
    const std::string bytes = bytePattern(40000);
    stream->writeRaw(bytes.data(), 40000);
    stream->flush();
    EXPECT_TRUE(stream->hasError());
    EXPECT_EQ(stream->getError(false), -2004);
    EXPECT_EQ(stream->getError(true), ENOSPC);
    String text;
    stream->getErrorText(text);
    EXPECT_EQ(std::u16string(text.text16()), u"This disk is full.");
    stream->clearError();
    EXPECT_EQ(stream->getError(true), 0);
}

} // namespace
} // namespace Quelmarsh
