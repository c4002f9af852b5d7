/*
 * Checks plain and buffered file streams by comparing what they answer with the bytes that reach
 * the file. Tests open a stream through the file system, or lay a buffer with a chosen block size
 * over a plain handle, and read the file back separately. Blocks of 16 or 32 bytes let a few
 * operations cross a boundary. Together they fix when held bytes go down: at a flush, when another
 * block is needed, or at close.
 */
#include "system/fs/bufferedfilehandle.h"
#include "system/fs/filehandle.h"
#include "system/fs/nativefilesystem.h"
#include "system/fs/openfile.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace Quelmarsh::FS
{
namespace
{

using Testing::readFile;
using Testing::TemporaryFolder;
using Testing::writeFile;

constexpr int32 kReadWrite = kRead | kWrite;

// The pattern repeats after 23 bytes, which does not divide the block sizes used here, so mixed-up
// blocks show as wrong letters: byte 0 is 'a', byte 16 is 'q' and byte 32 is 'j'.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 23);
    return bytes;
}

class Streams : public testing::Test
{
protected:
    // Turns a failed open into a null pointer, so tests can assert on the stream itself.
    std::shared_ptr<IStream> open(const std::string& name, int32 mode, bool buffered)
    {
        Result<std::shared_ptr<IStream>> opened = NativeFilesystem::instance().open(at(name), mode, buffered);
        return opened ? std::move(opened).value() : nullptr;
    }
    // A buffered stream with an explicit block size.
    std::shared_ptr<IStream> buffered(const std::string& name, int32 mode, uint64 blockSize)
    {
        // A constructor cannot return an error, so a failed open shows in isGood(). It is asked
        // before the buffer is laid over the handle.
        auto inner = std::make_shared<FileHandle>(folder / name, mode);
        return inner->isGood() ? std::make_shared<BufferedFileHandle>(inner, blockSize) : nullptr;
    }
    Core::Path at(const std::string& name) const { return Core::Path(folder / name); }

    TemporaryFolder folder;
};

TEST_F(Streams, ModesOutsideTheTableDoNotOpen)
{
    writeFile(folder / "f", "x");
    // Among these, truncating or appending without kWrite is refused, also when kRead is given.
    for (const int32 mode :
         std::initializer_list<int32>{12, 0, 2, 4, kTruncate, kAppend, kRead | kTruncate, kRead | kAppend})
    {
        const auto opened = NativeFilesystem::instance().open(at("f"), mode, false);
        ASSERT_FALSE(opened) << mode;
        EXPECT_EQ(opened.error(), Error::generic("unable to open file"));
    }
    // The refused modes include kTruncate, so the unchanged content shows that the file was not
    // emptied before the refusal.
    EXPECT_EQ(readFile(folder / "f"), "x");
    EXPECT_FALSE(NativeFilesystem::instance().open(at("missing"), kRead, true));
}

TEST_F(Streams, EachModeOpensAsItsStdioMode)
{
    // Each case starts from a file holding "old". Read-write without another flag overwrites from
    // the start and gives "Nld", kWrite alone empties the file first, and kAppend adds behind the
    // old bytes.
    const struct
    {
        int32 mode;
        std::string writes;
        std::string after;
    } cases[] = {
        {kRead, "", "old"},
        {kReadWrite, "N", "Nld"},
        {kReadWrite | kTruncate, "N", "N"},
        {kReadWrite | kAppend, "N", "oldN"},
        {kWrite, "N", "N"},
        {kWrite | kTruncate, "N", "N"},
        {kWrite | kAppend, "N", "oldN"},
    };
    for (const bool useBuffer : {false, true})
        for (const auto& c : cases)
        {
            writeFile(folder / "f", "old");
            {
                // The stream lives only in this inner block, so its held bytes have to be in the
                // file by the time the content is compared.
                const auto stream = open("f", c.mode, useBuffer);
                ASSERT_TRUE(stream) << c.mode;
                EXPECT_EQ(stream->mode(), c.mode);
                EXPECT_EQ(stream->write(c.writes.data(), c.writes.size()), c.writes.size());
            }
            EXPECT_EQ(readFile(folder / "f"), c.after) << c.mode << (useBuffer ? " buffered" : "");
        }
}

TEST_F(Streams, PlainHandleOperations)
{
    writeFile(folder / "f", "abc");
    FileHandle file(folder / "f", kReadWrite);
    ASSERT_TRUE(file.isGood());
    EXPECT_EQ(file.getc(), 'a');
    // Another byte than the one read may be pushed back; it is returned by the next getc() and the
    // file keeps its 'a'.
    EXPECT_TRUE(file.ungetc('z'));
    EXPECT_EQ(file.getc(), 'z');
    EXPECT_FALSE(file.ungetc(-1));
    char two[2];
    EXPECT_EQ(file.read(two, 2), 2u);
    EXPECT_EQ(file.getc(), -1);
    // A plain handle knows of the end only after a read has failed, which the getc() above brings
    // about.
    EXPECT_TRUE(file.isEof());
    // Origin 2 counts from the end: 3 - 1 = 2, the place of 'c', which the next write replaces.
    EXPECT_TRUE(file.seek(-1, 2));
    EXPECT_EQ(file.tell(), 2);
    EXPECT_TRUE(file.putc('C'));
    EXPECT_EQ(file.flush(), 0);
    EXPECT_EQ(readFile(folder / "f"), "abC");
    EXPECT_TRUE(file.close());

    // From here on the handle is closed, and each operation answers its own failure value instead
    // of touching the file.
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.isGood());
    EXPECT_FALSE(file.isEof());
    EXPECT_EQ(file.getc(), -1);
    EXPECT_FALSE(file.putc('x'));
    EXPECT_EQ(file.write("x", 1), 0u);
    EXPECT_EQ(file.read(two, 1), 0u);
    EXPECT_FALSE(file.seek(0));
    EXPECT_EQ(file.tell(), -1);
    EXPECT_EQ(file.flush(), -1);
}

TEST_F(Streams, BlockSizeFollowsThePlatform)
{
    // Zero and negative sizes get the default of 8192. Other results stay between 4096 and 16384:
    // 512 is raised to the lower bound, and 2 to the power of 40 is held at the upper one.
    EXPECT_EQ(bufferedBlockSize(0), 8192u);
    EXPECT_EQ(bufferedBlockSize(-1), 8192u);
    EXPECT_EQ(bufferedBlockSize(512), 4096u);
    EXPECT_EQ(bufferedBlockSize(4096), 16384u);
    EXPECT_EQ(bufferedBlockSize(int64(1) << 40), 16384u);
}

TEST_F(Streams, BufferedGetcAnswersHighBytesAndStopsAtTheEnd)
{
    writeFile(folder / "f", std::string("\x01\xFF", 2));
    const auto stream = open("f", kRead, true);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->getc(), 1);
    EXPECT_FALSE(stream->isEof());
    // The byte 0xFF has to come back as 255. Taken as a signed char it would be -1 and look like
    // the end of the file.
    EXPECT_EQ(stream->getc(), 255);
    // A buffered read-only stream reports the end as soon as its last byte is taken, without a
    // failed read first.
    EXPECT_TRUE(stream->isEof());
    EXPECT_EQ(stream->getc(), -1);
    // Failed reads at the end must not move the position.
    EXPECT_EQ(stream->tell(), 2);
    EXPECT_EQ(stream->getc(), -1);
    EXPECT_EQ(stream->tell(), 2);
}

TEST_F(Streams, BufferedReadCrossesBlocks)
{
    const std::string bytes = pattern(100);
    writeFile(folder / "f", bytes);
    const auto stream = buffered("f", kRead, 16);
    ASSERT_TRUE(stream);
    std::string got(150, '\0');
    // The 100 bytes fill six blocks of 16 and 4 bytes of a seventh. Asking for 150 gives a short
    // count, not a failure.
    EXPECT_EQ(stream->read(got.data(), got.size()), 100u);
    got.resize(100);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(stream->read(got.data(), 0), 0u);

    // From the end, 100 - 10 = 90, and reading one byte moves to 91. The relative seek by 5 then
    // reaches 96, which is the start of another block.
    ASSERT_TRUE(stream->seek(-10, 2));
    EXPECT_EQ(stream->getc(), bytes[90]);
    ASSERT_TRUE(stream->seek(5, 1));
    EXPECT_EQ(stream->getc(), bytes[96]);
    EXPECT_FALSE(stream->seek(-1, 0));
    // The refused seek leaves the position behind the byte read last.
    EXPECT_EQ(stream->tell(), 97);
}

TEST_F(Streams, SequentialWriteLeavesExactlyTheBytes)
{
    // 40000 is two blocks of 16384 and a remainder of 7232, so the test covers full blocks and a
    // partial one.
    const std::string bytes = pattern(40000);
    {
        const auto stream = buffered("f", kWrite, 16384);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->write(bytes.data(), bytes.size()), bytes.size());
        EXPECT_EQ(stream->tell(), 40000);
        // Two full blocks went down when they filled up; the rest is still held.
        EXPECT_EQ(stream->flush(), 0);
        // The exact size shows that a flush writes the partial block as it is, without filling it
        // up.
        EXPECT_EQ(std::filesystem::file_size(folder / "f"), 40000u);
        EXPECT_TRUE(stream->close());
    }
    EXPECT_EQ(readFile(folder / "f"), bytes);
}

TEST_F(Streams, PartialBlockIsWrittenAtClose)
{
    const std::string bytes = pattern(40000);
    const auto stream = buffered("f", kWrite, 16384);
    ASSERT_TRUE(stream);
    for (const char c : bytes)
        ASSERT_TRUE(stream->putc(static_cast<unsigned char>(c)));
    // Only whole blocks may have reached the file so far; the last 7232 bytes are still held.
    EXPECT_EQ(std::filesystem::file_size(folder / "f") % 16384, 0u);
    EXPECT_TRUE(stream->close());
    EXPECT_EQ(readFile(folder / "f"), bytes);
}

TEST_F(Streams, FlushMidBlockKeepsThePosition)
{
    const std::string bytes = pattern(64);
    writeFile(folder / "f", bytes);
    const auto stream = buffered("f", kReadWrite, 32);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->seek(10));
    EXPECT_TRUE(stream->putc('#'));
    EXPECT_EQ(stream->flush(), 0);
    // Writing the block back must not leave the position at the start or the end of the block.
    EXPECT_EQ(stream->tell(), 11);
    // The rest of the block still has to read correctly after the flush.
    EXPECT_EQ(stream->getc(), bytes[11]);
    ASSERT_TRUE(stream->seek(10));
    EXPECT_EQ(stream->getc(), '#');
    EXPECT_TRUE(stream->close());
    std::string expected = bytes;
    expected[10] = '#';
    EXPECT_EQ(readFile(folder / "f"), expected);
}

TEST_F(Streams, UngetcOnlyInsideTheLoadedBlock)
{
    writeFile(folder / "f", pattern(40));
    const auto stream = buffered("f", kRead, 16);
    ASSERT_TRUE(stream);
    EXPECT_FALSE(stream->ungetc('x')); // nothing loaded yet
    // Reads the first block exactly to its end, so the byte before the position no longer belongs
    // to the block in use.
    for (int i = 0; i < 16; ++i)
        stream->getc();
    EXPECT_FALSE(stream->ungetc('x')); // a block was just crossed
    EXPECT_EQ(stream->getc(), 'a' + 16 % 23);
    EXPECT_TRUE(stream->ungetc('x'));
    // Position 17 goes back to 16, which still lies inside the second block.
    EXPECT_EQ(stream->tell(), 16);
    EXPECT_EQ(stream->getc(), 'x');
    EXPECT_TRUE(stream->close());
    EXPECT_EQ(readFile(folder / "f"), pattern(40)); // a pushed-back byte is never written
}

TEST_F(Streams, UngetcNeverChangesBytesStillToBeWritten)
{
    writeFile(folder / "f", "abcd");
    const auto stream = buffered("f", kReadWrite, 16);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->putc('A'));
    EXPECT_TRUE(stream->putc('B'));
    EXPECT_FALSE(stream->ungetc('z')); // would replace the written B
    EXPECT_EQ(stream->tell(), 2);
    EXPECT_TRUE(stream->ungetc('B')); // the same byte may go back
    EXPECT_EQ(stream->getc(), 'B');
    // Returning 'B' moved the position from 2 to 1, so 'B' is read again before 'c'.
    EXPECT_EQ(stream->getc(), 'c');
    EXPECT_TRUE(stream->ungetc('y')); // read, not written: not part of the file
    EXPECT_EQ(stream->getc(), 'y');
    EXPECT_TRUE(stream->close());
    // The file keeps its 'c' although 'y' replaced it in memory and the same block also held bytes
    // to be written.
    EXPECT_EQ(readFile(folder / "f"), "ABcd");
}

TEST_F(Streams, SeekToAnotherBlockWritesBackFirst)
{
    writeFile(folder / "f", pattern(64));
    const auto stream = buffered("f", kReadWrite, 16);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->putc('#'));
    EXPECT_TRUE(stream->seek(8)); // same block: nothing written
    // The file is read past the stream, so the old 'a' shows that the change is still only in
    // memory.
    EXPECT_EQ(readFile(folder / "f")[0], 'a');
    // Position 40 lies in the block from 32 to 47. The first block has to be written before its
    // place is taken, or the '#' would be lost.
    EXPECT_TRUE(stream->seek(40));
    EXPECT_EQ(readFile(folder / "f")[0], '#');
    EXPECT_TRUE(stream->close());
}

TEST_F(Streams, WritingPastTheEndLeavesZerosInTheGap)
{
    writeFile(folder / "f", "abc");
    const auto stream = buffered("f", kReadWrite, 16);
    ASSERT_TRUE(stream);
    // Position 6 leaves a gap behind the 3 bytes inside the first block; position 20 later leaves
    // one that runs into the second.
    ASSERT_TRUE(stream->seek(6));
    EXPECT_TRUE(stream->putc('x'));
    ASSERT_TRUE(stream->seek(20));
    EXPECT_TRUE(stream->putc('y'));
    EXPECT_TRUE(stream->close());
    // The length 7 keeps the embedded zeros. Positions 7 to 19 add 13 more before the 'y' at 20,
    // which makes 21 bytes in all.
    std::string expected("abc\0\0\0x", 7);
    expected += std::string(13, '\0') + "y";
    EXPECT_EQ(readFile(folder / "f"), expected);
}

TEST_F(Streams, WriteOnlyFlushKeepsEarlierBytes)
{
    const auto stream = open("f", kWrite, true);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->write("hello", 5), 5u);
    EXPECT_EQ(stream->flush(), 0);
    // This write goes on at position 5 in the same block. A write-only stream cannot load that
    // block from the file, so the bytes flushed before must not be replaced by blanks.
    EXPECT_EQ(stream->write(" world", 6), 6u);
    EXPECT_TRUE(stream->close());
    EXPECT_EQ(readFile(folder / "f"), "hello world");
}

TEST_F(Streams, WriteOnlyScatteredWritesKeepTheBytesBetween)
{
    const auto stream = buffered("f", kWrite, 32);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->write("0123456789", 10), 10u);
    EXPECT_EQ(stream->flush(), 0);
    ASSERT_TRUE(stream->seek(2));
    EXPECT_TRUE(stream->putc('A'));
    // Moving from 3 to 7 inside the block skips four bytes that this round did not write. The file
    // has to keep "3456" there, even though both changes are held in one block.
    ASSERT_TRUE(stream->seek(7));
    EXPECT_TRUE(stream->putc('B'));
    EXPECT_TRUE(stream->close());
    EXPECT_EQ(readFile(folder / "f"), "01A3456B89");
}

TEST_F(Streams, BufferedAppendsWriteEachByteOnce)
{
    for (const int32 mode : {kWrite | kAppend, kReadWrite | kAppend})
    {
        writeFile(folder / "f", "");
        for (const char* part : {"abc", "def"})
        {
            // The file is opened anew for each part, so "def" has to land behind bytes the stream
            // did not write itself, and a part written twice would show in the result.
            const auto stream = open("f", mode, true);
            ASSERT_TRUE(stream);
            EXPECT_EQ(stream->write(part, 3), 3u);
            EXPECT_TRUE(stream->close());
        }
        EXPECT_EQ(readFile(folder / "f"), "abcdef") << mode;
    }
}

TEST_F(Streams, FailedWriteBackIsKept)
{
    // On Linux this device opens normally but answers each write with an error for a full disk.
    const auto stream = NativeFilesystem::instance().open(Core::Path("/dev/full"), kWrite, true);
    ASSERT_TRUE(stream);
    // More than two blocks of the largest size, 16384, so blocks have to go down during write()
    // and not first at close().
    const std::string bytes = pattern(40000);
    stream.value()->write(bytes.data(), bytes.size());
    EXPECT_FALSE(stream.value()->isGood());
    // The earlier failure must still be reported here, since a caller may look at nothing but
    // close().
    EXPECT_FALSE(stream.value()->close());
}

TEST_F(Streams, ClosedBufferedStreamRefusesWork)
{
    writeFile(folder / "f", "abc");
    const auto stream = buffered("f", kReadWrite, 16);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->putc('X'));
    EXPECT_TRUE(stream->close());
    EXPECT_FALSE(stream->isOpen());
    EXPECT_EQ(stream->getc(), -1);
    EXPECT_FALSE(stream->putc('Y'));
    EXPECT_EQ(stream->write("Z", 1), 0u);
    char one;
    EXPECT_EQ(stream->read(&one, 1), 0u);
    // The 'X' held before closing is in the file, and the refused 'Y' and 'Z' left no trace.
    EXPECT_EQ(readFile(folder / "f"), "Xbc");
}

TEST_F(Streams, EndOfReadOnlyAndWritableStreams)
{
    writeFile(folder / "f", "ab");
    const auto reading = buffered("f", kRead, 16);
    ASSERT_TRUE(reading);
    EXPECT_FALSE(reading->isEof());
    ASSERT_TRUE(reading->seek(2));
    // For a read-only stream, standing at the file's size is enough to be at the end; no read has
    // to fail.
    EXPECT_TRUE(reading->isEof());

    const auto writing = buffered("f", kReadWrite, 16);
    ASSERT_TRUE(writing);
    ASSERT_TRUE(writing->seek(2));
    // A stream that may write is not at its end in the same place, because the file can still grow
    // there.
    EXPECT_FALSE(writing->isEof());
}

} // namespace
} // namespace Quelmarsh::FS
