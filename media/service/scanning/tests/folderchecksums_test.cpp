/*
 * Checks folder checksums from the hash of a single folder up to the file that keeps them between
 * runs. Most cases make real files with fixed times, call hasChanged and compare its answer, its
 * log line and the entries. Others write the checksum file themselves and read it back through a
 * new FolderChecksums, or compare its bytes with a layout built by hand. The GlobChecksum cases
 * need no folder and work on single elements.
 */
#include "cm/cmorderedarray.h"
#include "cm/cmstring.h"
#include "core/fnv1a.h"
#include "framework/services/testing/linerecorder.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fnewarchive.h"
#include "media/service/scanning/folderchecksums.h"
#include "media/service/scanning/globchecksum.h"
#include "media/service/scanning/tests/scanningtestsupport.h"
#include "system/info/applicationpaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

// Folder checksums: what goes into them, when a folder counts as changed, and their
// file. Each case runs in a process of its own with its own HOME and configuration.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

using Bytes = std::vector<uint8>;
namespace fs = std::filesystem;

constexpr const char8* kAudio = ".*\\.(wav|aif)";

class FolderChecksumsTest : public ::testing::Test
{
protected:
    // The world member is built before this body runs, so the paths are set up inside it. The
    // preferences folder must exist before a checksum file can be written.
    FolderChecksumsTest()
    {
        System::setupApplicationPaths("Quelmarsh Checksums Test");
        fs::create_directories(System::applicationPaths().preferencesPath.c_str());
    }

    std::string tree() const { return world.root / "tree"; }
    std::string makeFile(const std::string& relative, int64 seconds = 1700000000)
    {
        const fs::path path = fs::path(tree()) / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "data";
        // Set after the data is written, since writing would move the time again. With a fixed
        // time a checksum changes only when a test wants it to.
        stamp(path, seconds);
        return path.string();
    }
    static void stamp(const fs::path& path, int64 seconds)
    {
        fs::last_write_time(path, fs::file_time_type::clock::from_sys(
                                      std::chrono::sys_seconds(std::chrono::seconds(seconds))));
    }

    // The object-archive file of that name in the preferences folder; empty when there is none.
    fs::path checksumFile(const std::string& name) const
    {
        const fs::path path = fs::path(System::applicationPaths().preferencesPath.c_str()) / (name + ".bin");
        return fs::exists(path) ? path : fs::path();
    }
    static Bytes fileBytes(const fs::path& path)
    {
        // A path that does not exist leaves the stream unopened and gives no bytes, so a missing
        // file compares like an empty one.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The last line of the log, the result of a call.
    std::string lastLine()
    {
        // hasChanged logs its filter first and its verdict last, so the last line is the verdict.
        const auto lines = log.takeLines();
        return lines.empty() ? std::string() : lines.back().text;
    }

    IsolatedWorld world;
    Quelmarsh::Testing::LineRecorder log;
};

// One element as it is stored: version, checksum, path with length and NUL.
Bytes elementBytes(uint64 checksum, const std::string& path)
{
    // The version takes four bytes and the checksum eight, both with the low byte first. For
    // "/Loops" the element has 4 + 8 + 4 + 7 = 23 bytes.
    Bytes bytes = {1, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8>(checksum >> (8 * i)));
    // The length counts the closing NUL, so "/a" is stored with length 3.
    const uint32 length = static_cast<uint32>(path.size() + 1);
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8>(length >> (8 * i)));
    bytes.insert(bytes.end(), path.begin(), path.end());
    bytes.push_back(0);
    return bytes;
}

TEST_F(FolderChecksumsTest, TheChecksumMixesTheSecondsAndThePathOfEachMatchingEntry)
{
    const std::string kick = makeFile("Loops/Kick.wav", 1700000000);
    makeFile("Loops/notes.txt");
    const int64 seconds = 1700000000;
    // The seconds are hashed as eight bytes with the low byte first: 1700000000 is 0x6553F100 and
    // goes in as 00 F1 53 65 and four zeros.
    char8 little[8];
    for (int i = 0; i < 8; ++i)
        little[i] = static_cast<char8>(static_cast<uint64>(seconds) >> (8 * i));
    // The hash of the seconds is the start value for the hash of the full path, so the order of
    // the two matters. notes.txt adds nothing, as the filter does not match it.
    const uint64 expected = Core::fnv1a64(kick, Core::fnv1a64(std::string_view(little, 8)));
    EXPECT_EQ(computeFolderChecksum(tree() + "/Loops", kAudio, nullptr), expected);

    // Before 1970 the seconds are negative and go in as two's complement.
    stamp(kick, -5);
    // -5 is FB followed by seven FF bytes when the low byte comes first.
    const uint64 negative =
        Core::fnv1a64(kick, Core::fnv1a64(std::string_view("\xFB\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)));
    EXPECT_EQ(computeFolderChecksum(tree() + "/Loops", kAudio, nullptr), negative);

    // This folder is never created, so listing it fails. The result is then no value at all, which
    // a caller can tell from any checksum.
    EXPECT_EQ(computeFolderChecksum(tree() + "/Empty", kAudio, &log), std::nullopt);
    EXPECT_EQ(lastLine(), "FileSystemCache_checksumLastWrite_lastWriteTime FS:glob Error with Path: " +
                              tree() + "/Empty\n");
}

TEST_F(FolderChecksumsTest, AFolderCountsAsChangedWhenItsMatchingFilesChange)
{
    const std::string kick = makeFile("Loops/Kick.wav");
    makeFile("Loops/Deep/Snare.aif");
    const std::string notes = makeFile("Loops/notes.txt");
    const std::string folder = tree() + "/Loops";
    const std::string prefix = "                 globCheckSumHasChanged Path: " + folder + " ---> ";
    FolderChecksums checksums;

    // The first check finds nothing stored, answers true and keeps the checksum, which the second
    // check then finds unchanged.
    EXPECT_TRUE(checksums.hasChanged(folder, kAudio, &log));
    const auto lines = log.takeLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "FileSystemCache::globCheckSumHasChanged Filter: " + std::string(kAudio) +
                                 " Path: " + folder + "\n");
    EXPECT_EQ(lines[1].text, prefix + "not found - Will Scan!!!\n");
    EXPECT_FALSE(checksums.hasChanged(folder, kAudio, &log));
    EXPECT_EQ(lastLine(), prefix + "unchanged - No Action.\n");

    stamp(notes, 1700000001);
    EXPECT_FALSE(checksums.hasChanged(folder, kAudio, &log)) << "not a matching file";
    stamp(kick, 1700000001);
    EXPECT_TRUE(checksums.hasChanged(folder, kAudio, &log));
    EXPECT_EQ(lastLine(), prefix + "changed - Will Scan!!!\n");
    // The check that reported the change also stored the new checksum, so a change is reported
    // once.
    EXPECT_FALSE(checksums.hasChanged(folder, kAudio, &log));
    // A rename keeps the time of the file, so only the path can make the difference here.
    fs::rename(kick, tree() + "/Loops/Kick2.wav");
    EXPECT_TRUE(checksums.hasChanged(folder, kAudio, &log)) << "the path is part of the checksum";

    // A folder given as a file URL is kept under its path.
    EXPECT_FALSE(checksums.hasChanged("file://" + folder, kAudio, &log));
    ASSERT_EQ(checksums.entries().size(), 1u);
    EXPECT_EQ(checksums.entries()[0].first, folder);
}

TEST_F(FolderChecksumsTest, AFolderThatCannotBeListedIsScannedAndKeepsItsStoredChecksum)
{
    makeFile("Loops/Kick.wav");
    const std::string folder = tree() + "/Loops";
    FolderChecksums checksums;
    ASSERT_TRUE(checksums.hasChanged(folder, kAudio, nullptr));
    // Both the entries in memory and the bytes on disk are kept here, to show that a failed
    // listing touches neither.
    const auto stored = checksums.entries();
    const Bytes file = fileBytes(checksumFile("scannedChecksums3"));

    fs::rename(folder, tree() + "/Moved");
    EXPECT_TRUE(checksums.hasChanged(folder, kAudio, &log));
    EXPECT_EQ(lastLine(),
              "                 globCheckSumHasChanged Path: " + folder + " ---> Error - Will Scan!!!\n");
    EXPECT_EQ(checksums.entries(), stored);
    EXPECT_EQ(fileBytes(checksumFile("scannedChecksums3")), file);
    // Moving the folder back restores the same paths and times, so the checksum kept through the
    // error matches again.
    fs::rename(tree() + "/Moved", folder);
    EXPECT_FALSE(checksums.hasChanged(folder, kAudio, nullptr));
}

TEST_F(FolderChecksumsTest, TheFileHoldsTheSortedChecksumsInTheirStoredForm)
{
    CmOrderedArray array;
    // The array owns the elements made with new below and deletes them with itself.
    array.setOwnership(CmContainer::kOwned);
    // Added out of order on purpose. The path length goes into the checksum, so "/b" gets 0x08 + 2
    // = 0x0A as its last byte and "/a/b" gets 0x0C.
    for (const std::string folder : {"/b", "/a/b", "/a"})
        array.add(new GlobChecksum(folder, 0x0102030405060708ull + folder.size()));
    ASSERT_TRUE(FNewArchive::saveObjectFile(FolderChecksums::kFileName, &array));

    FolderChecksums checksums;
    EXPECT_EQ(checksums.entries(), (std::vector<std::pair<std::string, uint64>>{
                                       {"/a", 0x010203040506070Aull},
                                       {"/a/b", 0x010203040506070Cull},
                                       {"/b", 0x010203040506070Aull},
                                   }));
    ASSERT_TRUE(checksums.save());
    // A successful save leaves neither the new copy nor the backup behind.
    EXPECT_TRUE(checksumFile("scannedChecksums3_NEW").empty());
    EXPECT_TRUE(checksumFile("scannedChecksums3_BAK").empty());

    // The array's flag and count, then the three elements in order, each behind its
    // class part.
    const Bytes file = fileBytes(checksumFile("scannedChecksums3"));
    ASSERT_GE(file.size(), 6u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), (Bytes{1, 0, 3, 0, 0, 0}));
    size_t at = 6;
    for (const auto& [path, checksum] : checksums.entries())
    {
        const Bytes element = elementBytes(checksum, path);
        // The search starts behind the previous element, so the elements must follow each other in
        // sorted order. The class part in between is skipped without being compared.
        const auto found = std::search(file.begin() + static_cast<std::ptrdiff_t>(at), file.end(),
                                       element.begin(), element.end());
        ASSERT_NE(found, file.end()) << path;
        at = static_cast<size_t>(found - file.begin()) + element.size();
    }
    // The position now stands behind the last path's NUL, which has to be the end of the file.
    EXPECT_EQ(at, file.size()) << "nothing after the last element";
}

TEST_F(FolderChecksumsTest, ACorruptFileFallsBackToTheBackup)
{
    CmOrderedArray array;
    array.setOwnership(CmContainer::kOwned);
    array.add(new GlobChecksum("/kept", 7));
    ASSERT_TRUE(FNewArchive::saveObjectFile(FolderChecksums::kBackupFileName, &array));
    const Bytes backup = fileBytes(checksumFile("scannedChecksums3_BAK"));
    // The main file gets the same content first and is then overwritten with text, so the entry
    // read below can only come from the backup.
    ASSERT_TRUE(FNewArchive::saveObjectFile(FolderChecksums::kFileName, &array));
    std::ofstream(checksumFile("scannedChecksums3"), std::ios::binary | std::ios::trunc) << "not an archive";

    FolderChecksums checksums;
    EXPECT_EQ(checksums.entries(), (std::vector<std::pair<std::string, uint64>>{{"/kept", 7}}));
    // The backup is moved and not copied, so the next broken main file has nothing to fall back
    // to.
    EXPECT_TRUE(checksumFile("scannedChecksums3_BAK").empty());
    EXPECT_EQ(fileBytes(checksumFile("scannedChecksums3")), backup) << "the backup became the file";

    // Neither readable: both go and the checksums start empty.
    std::ofstream(checksumFile("scannedChecksums3"), std::ios::binary | std::ios::trunc) << "broken";
    FolderChecksums fresh;
    EXPECT_TRUE(fresh.entries().empty());
    EXPECT_TRUE(checksumFile("scannedChecksums3").empty());
}

TEST_F(FolderChecksumsTest, AFailedSaveKeepsTheFilesAndTheNewChecksumInMemory)
{
    makeFile("Loops/Kick.wav");
    const std::string folder = tree() + "/Loops";
    FolderChecksums checksums;
    ASSERT_TRUE(checksums.hasChanged(folder, kAudio, nullptr));
    const Bytes file = fileBytes(checksumFile("scannedChecksums3"));

    // A folder in the way of the new copy.
    const fs::path blocked =
        fs::path(System::applicationPaths().preferencesPath.c_str()) / "scannedChecksums3_NEW.bin";
    // The folder has the name of the file that a save writes first. It is not empty, so a plain
    // remove cannot clear it away.
    fs::create_directories(blocked / "inside");
    // A further matching file changes the checksum, so the next check has a new value to save.
    makeFile("Loops/Hat.aif");
    EXPECT_TRUE(checksums.hasChanged(folder, kAudio, nullptr));
    EXPECT_FALSE(checksums.hasChanged(folder, kAudio, nullptr)) << "the new value stays in memory";
    // An explicit save meets the same obstacle and reports it, while hasChanged gave its usual
    // answers. The old file must survive both attempts.
    EXPECT_FALSE(checksums.save());
    EXPECT_EQ(fileBytes(checksumFile("scannedChecksums3")), file);
    EXPECT_TRUE(checksumFile("scannedChecksums3_BAK").empty());
}

TEST(GlobChecksum, ReadsOnlyVersionOneWithAPath)
{
    auto read = [](const Bytes& bytes)
    {
        // The stream works on this memory, so the copy is declared first and outlives both the
        // stream and the archive.
        Bytes copy = bytes;
        auto stream = owned(new FMemoryStream(copy.data(), static_cast<int64>(copy.size())));
        // The second argument is 0 for reading here and 1 for writing further down.
        FNewArchive archive(stream.get(), 0, nullptr);
        GlobChecksum checksum;
        const bool restored = checksum.restore(&archive);
        return restored ? std::optional(std::pair(checksum.getPath(), checksum.getChecksum())) : std::nullopt;
    };
    Bytes good = elementBytes(0x1122334455667788ull, "/Loops");
    EXPECT_EQ(read(good), std::pair(std::string("/Loops"), uint64(0x1122334455667788ull)));

    Bytes second = good;
    second[0] = 2;
    EXPECT_EQ(read(second), std::nullopt);
    // Of the 23 bytes 20 are left. The length still says 7, but only the four bytes "/Loo" follow
    // it.
    EXPECT_EQ(read(Bytes(good.begin(), good.end() - 3)), std::nullopt) << "cut short";
    Bytes noPath = good;
    // Bytes 12 to 15 hold the path length, behind the version and the checksum. With length 0 the
    // element has no path and is refused, although the old path bytes still follow.
    std::fill(noPath.begin() + 12, noPath.begin() + 16, 0);
    EXPECT_EQ(read(noPath), std::nullopt);

    // Written back byte for byte.
    auto out = owned(new FMemoryStream);
    {
        // The inner block ends the archive before the bytes of the stream are compared.
        FNewArchive archive(out.get(), 1, nullptr);
        GlobChecksum checksum("/Loops", 0x1122334455667788ull);
        ASSERT_TRUE(checksum.store(&archive));
    }
    EXPECT_EQ(Bytes(out->getData(), out->getData() + out->getSize()), good);
}

TEST(GlobChecksum, OrdersByPathBytesTheShorterFirst)
{
    const auto a = owned(new GlobChecksum("/a", 1));
    const auto ab = owned(new GlobChecksum("/a/b", 2));
    // The byte C3 is 195 and sorts after 'a', which is 97. Read as a signed char it would be -61
    // and sort before it.
    const auto high = owned(new GlobChecksum("/\xC3\xA9", 3));
    const auto same = owned(new GlobChecksum("/a", 9));
    EXPECT_LT(a->compare(ab.get()), 0);
    EXPECT_GT(ab->compare(a.get()), 0);
    EXPECT_LT(ab->compare(high.get()), 0) << "bytes compare unsigned";
    // The checksums 1 and 9 differ, so only the path decides about order and equality.
    EXPECT_EQ(a->compare(same.get()), 0);
    EXPECT_TRUE(a->isEqual(same.get()));

    // An object of another class is neither equal nor of the same rank, so it cannot pass for an
    // entry.
    CmString other;
    EXPECT_FALSE(a->isEqual(&other));
    EXPECT_NE(a->compare(&other), 0);
    EXPECT_STREQ(a->isA(), "GlobChecksum");
    EXPECT_TRUE(a->isTypeOf("CmObject", true));
    EXPECT_TRUE(a->isTypeOf("FObject", true));
}

TEST_F(FolderChecksumsTest, ScannerThreadsCheckTheirFoldersAtOnce)
{
    constexpr int kThreads = 4;
    for (int i = 0; i < kThreads; ++i)
        makeFile("F" + std::to_string(i) + "/Kick.wav");
    FolderChecksums checksums;
    std::vector<std::thread> threads;
    std::atomic<int> changed{0};
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                // Each thread keeps to its own folder, so only its first round can find the folder
                // new. Of the 12 calls four answer true.
                for (int round = 0; round < 3; ++round)
                    if (checksums.hasChanged(tree() + "/F" + std::to_string(i), kAudio, nullptr)) ++changed;
            });
    // The threads use the checksums and the counter by reference, so all of them must end before
    // either is read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(changed.load(), kThreads) << "each folder is new once";
    EXPECT_EQ(checksums.entries().size(), static_cast<size_t>(kThreads));
    // Reads the file that the threads left behind. It must hold all four folders, so no thread's
    // save may drop the entry of another.
    FolderChecksums reread;
    EXPECT_EQ(reread.entries(), checksums.entries());
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
