/*
 * Checks how lock objects on one database path coordinate through files in three folders beside
 * it, for readers, pending writers and the exclusive writer. Each lock uses a file name of its
 * own, and the files of other holders decide whether an attempt is granted. A writer announces
 * itself first, becomes exclusive once the readers have gone, and gives way again on release. The
 * fixture's temporary folder keeps the tests apart.
 */
#include "media/database/sqlite/directorylock.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace Quelmarsh::Sqlite::Testing
{
namespace
{

using FS::Testing::modeOf;
using FS::Testing::ScopedUmask;
using FS::Testing::TemporaryFolder;
using Files = std::vector<std::string>;

std::string bytesOf(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DirectoryLockTest : public ::testing::Test
{
protected:
    Files filesIn(const char8* suffix) const { return DirectoryLock::listFiles(database + suffix); }

    TemporaryFolder folder;
    const std::string database = folder / "varnhold3.db";
};

// Sixteen bytes are 128 bits: 25 characters of five bits and a last one with the remaining three,
// hence 26 characters and a 7 at the end when every bit is set. The byte 0x20 has only bit 5, the
// lowest bit of the second character.
TEST(DirectoryLockName, IsTheIdBytesFiveBitsACharacterLowestBitFirst)
{
    struct Case
    {
        uint8 first;
        uint8 rest;
        const char* name;
    };
    const Case cases[] = {
        {0x00, 0x00, "00000000000000000000000000"},
        {0x01, 0x00, "10000000000000000000000000"},
        {0x20, 0x00, "01000000000000000000000000"},
        {0xFF, 0xFF, "VVVVVVVVVVVVVVVVVVVVVVVVV7"},
    };
    for (const Case& test : cases)
    {
        uint8 id[16];
        std::fill(std::begin(id), std::end(id), test.rest);
        id[0] = test.first;
        EXPECT_EQ(DirectoryLock::nameCharacters(id), test.name) << int(test.first);
    }
}

TEST_F(DirectoryLockTest, MakesThreeOpenFoldersAndItsOwnName)
{
    // A mask of 022 would cut a folder made with 0777 down to 0755, so the mode below shows that
    // the mask does not decide.
    ScopedUmask mask(022);
    DirectoryLock lock(database, "owner");
    for (const char8* suffix : {".read", ".pending", ".exclusive"})
    {
        EXPECT_EQ(modeOf(database + suffix), mode_t(0777)) << suffix;
        EXPECT_TRUE(filesIn(suffix).empty()) << suffix;
    }
    EXPECT_EQ(lock.getLockName().size(), 26u + 5u);
    EXPECT_TRUE(lock.getLockName().ends_with(".lock"));
    EXPECT_EQ(lock.getReadFile(), database + ".read/" + lock.getLockName());
    EXPECT_NE(DirectoryLock(database, {}).getLockName(), lock.getLockName()) << "every lock has its own name";
}

TEST_F(DirectoryLockTest, LockFilesHoldTheOwnerRecordForEveryone)
{
    // This mask would leave 0600 of 0644, so the mode below shows that lock files stay readable to
    // other users.
    ScopedUmask mask(077);
    DirectoryLock lock(database, "<UserInfo/>");
    ASSERT_TRUE(lock.tryReadLock());
    EXPECT_EQ(bytesOf(lock.getReadFile()), "<UserInfo/>");
    EXPECT_EQ(modeOf(lock.getReadFile()), mode_t(0644));
    lock.releaseRead();
    EXPECT_FALSE(std::filesystem::exists(lock.getReadFile()));

    DirectoryLock anonymous(database, {});
    ASSERT_TRUE(anonymous.tryReadLock());
    EXPECT_EQ(bytesOf(anonymous.getReadFile()), "");
}

// Two holders of one process are foreign to each other, as two computers are.
TEST_F(DirectoryLockTest, AReaderKeepsAWriterWaitingWhoseAnnouncementStopsNewReaders)
{
    DirectoryLock reader(database, {});
    DirectoryLock writer(database, {});
    DirectoryLock latecomer(database, {});

    // A pending file may stand beside a read file, an exclusive one may not; the attempts below
    // follow that order.
    ASSERT_TRUE(reader.tryReadLock());
    ASSERT_TRUE(writer.tryPendingLock());
    EXPECT_TRUE(writer.tryPendingLock()) << "the own pending file is held already";
    EXPECT_FALSE(writer.tryExclusiveLock()) << "a reader is still there";
    EXPECT_EQ(filesIn(".exclusive"), Files{}) << "a refused attempt leaves no file";
    EXPECT_FALSE(latecomer.tryReadLock()) << "a pending writer stops new readers";
    EXPECT_FALSE(latecomer.tryPendingLock());

    reader.releaseRead();
    ASSERT_TRUE(writer.tryExclusiveLock());
    EXPECT_EQ(filesIn(".exclusive"), Files{writer.getExclusiveFile()});
    EXPECT_EQ(filesIn(".read"), Files{}) << "the writer dropped its other files";
    EXPECT_EQ(filesIn(".pending"), Files{});
    EXPECT_FALSE(reader.tryReadLock()) << "the writer holds the file";
    EXPECT_FALSE(latecomer.tryPendingLock());

    writer.releaseExclusive();
    EXPECT_TRUE(latecomer.tryReadLock());
    // lockFiles reports other holders' files as well, so this also shows that the writer and the
    // first reader left nothing behind.
    EXPECT_EQ(latecomer.lockFiles(), Files{latecomer.getReadFile()});
}

TEST_F(DirectoryLockTest, OneForeignPendingFileRefusesReadersAndWriters)
{
    DirectoryLock lock(database, {});
    // The lock comes first because its constructor makes the folder. The temporary stream closes
    // at the end of the statement and leaves an empty file.
    std::ofstream(database + ".pending/SOMEONEELSE.lock") << "";
    EXPECT_FALSE(lock.tryReadLock());
    EXPECT_FALSE(lock.tryPendingLock());
    EXPECT_FALSE(lock.tryExclusiveLock());
    EXPECT_EQ(lock.lockFiles(), Files{database + ".pending/SOMEONEELSE.lock"}) << "nothing of its own stays";
}

TEST_F(DirectoryLockTest, AReaderTakesBackItsOwnLeftoverWriterFiles)
{
    DirectoryLock lock(database, {});
    ASSERT_TRUE(lock.tryPendingLock());
    ASSERT_TRUE(lock.tryExclusiveLock());
    ASSERT_TRUE(lock.tryReadLock()) << "its own exclusive file does not stop it";
    // The read file stands alone, so granting the read lock also removed the exclusive file.
    EXPECT_EQ(lock.lockFiles(), Files{lock.getReadFile()});
}

// A folder in which no file can be made: the writer's own file is missing when it
// looks again, so it is never granted.
TEST_F(DirectoryLockTest, AWriterWhoseFileCannotBeWrittenIsRefused)
{
    // Both names are taken before the lock is constructed, so it finds plain files where its
    // folders belong.
    std::ofstream(database + ".pending") << "not a folder";
    std::ofstream(database + ".exclusive") << "not a folder";
    DirectoryLock lock(database, {});
    EXPECT_FALSE(lock.tryPendingLock());
    EXPECT_FALSE(lock.tryExclusiveLock());
}

} // namespace
} // namespace Quelmarsh::Sqlite::Testing
