/*
 * Tests operations that change a finished resource archive: compacting it, replacing an entry and
 * writing far into a file. The tests pack the same three small files, change the archive and read
 * the entries back, usually through a second archive object that reopens the file. They also check
 * the folder for leftover files. Removing an entry affects only the open archive; the file stays
 * as it is until a compaction succeeds.
 */
#include "framework/streams/tests/resourcearchive_testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

class ResourceArchiveRewrite : public ResourceFolderTest
{
protected:
    void SetUp() override
    {
        ensureZLibEngine();
        makeFile("src/a", std::string(3000, 'A'));
        makeFile("src/b", std::string(3000, 'B'));
        // Noise stands for data that does not compress. The checks call noise(3000) again for
        // comparison, so it must give the same bytes each time for a given length.
        makeFile("src/c", noise(3000));
    }

    std::vector<std::string> folderNames()
    {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(folder.path))
            names.push_back(item.path().filename().string());
        // The directory iterator gives names in no fixed order, so they are sorted for comparison
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Takes the expected content of b only, since a and c must survive a change to b untouched.
    void expectEntries(FFileSystem& archive, const std::string& b)
    {
        EXPECT_EQ(readEntry(archive, u"/a"), std::string(3000, 'A'));
        EXPECT_EQ(readEntry(archive, u"/b"), b);
        EXPECT_EQ(readEntry(archive, u"/c"), noise(3000));
    }
};

TEST_F(ResourceArchiveRewrite, CompactionDropsRemovedEntries)
{
    for (int32 flags : {0, int32(FResourceArchive::kUseEngine)})
    {
        SCOPED_TRACE(flags);
        auto archive = pack("src", "x.kvq", flags);
        ASSERT_TRUE(archive->removeFile(Ref<FPath>(new FPath(u"/b")).get()));
        ASSERT_TRUE(archive->compact(0, nullptr));

        // Still open, on the new file; the old bytes of b are gone.
        EXPECT_EQ(readEntry(*archive, u"/a"), std::string(3000, 'A'));
        EXPECT_EQ(readEntry(*archive, u"/b"), "(none)");
        // Only a plain archive can show this, because coded data would not contain the run of
        // letters in any case.
        if (flags == 0)
        {
            EXPECT_EQ(readFile(folder / "x.kvq").find("BBBB"), std::string::npos);
        }
        archive->close();

        auto reopened = archiveAt("x.kvq");
        ASSERT_TRUE(reopened->open());
        EXPECT_EQ(readEntry(*reopened, u"/c"), noise(3000));
        EXPECT_EQ(readEntry(*reopened, u"/b"), "(none)");
        // No temporary file from the rewrite may remain beside the archive.
        EXPECT_EQ(folderNames(), (std::vector<std::string>{"run", "src", "x.kvq"}));
    }
}

// Cancels when the first file has been copied.
class CancelAfterFirst : public ProgressHook
{
public:
    // The flag already holds false here, as member initialisers run before the constructor's body.
    CancelAfterFirst() { setCancelFlag(&cancelled); }
    void setValue(int32 value) override
    {
        if (value >= 1) cancel();
    }

    bool cancelled = false;
};

TEST_F(ResourceArchiveRewrite, ACompactionStoppedHalfwayLeavesTheArchiveAsItWas)
{
    auto archive = pack("src", "x.kvq", 0);
    const std::string before = readFile(folder / "x.kvq");
    ASSERT_TRUE(archive->removeFile(Ref<FPath>(new FPath(u"/b")).get()));
    // Held by the test until compact has returned, because the flag being watched is a member of
    // the hook.
    auto* hook = new CancelAfterFirst;
    EXPECT_FALSE(archive->compact(0, hook));
    hook->release();

    // Neither the removal nor the cancelled copy has touched the file, since before was read ahead
    // of both.
    EXPECT_EQ(readFile(folder / "x.kvq"), before);
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"run", "src", "x.kvq"}));
    // The open archive still reads from the old file.
    EXPECT_EQ(readEntry(*archive, u"/a"), std::string(3000, 'A'));
    EXPECT_EQ(readEntry(*archive, u"/c"), noise(3000));
}

TEST_F(ResourceArchiveRewrite, ReplacingAnEntryKeepsTheOthersReadable)
{
    makeFile("larger", std::string(9000, 'L'));
    makeFile("smaller", "s");
    for (int32 flags : {0, int32(FResourceArchive::kUseEngine)})
    {
        SCOPED_TRACE(flags);
        // The returned archive is dropped at once, and replaceEntry then works on the file by its
        // path.
        pack("src", "x.kvq", flags);
        auto archive = nativePath(folder / "x.kvq");
        auto entry = Ref<FPath>(new FPath(u"/b"));
        // The second replacement works on the result of the first, so b goes from 3000 bytes to
        // 9000 and then to one.
        for (const char* source : {"larger", "smaller"})
        {
            SCOPED_TRACE(source);
            ASSERT_TRUE(FResourceArchive::replaceEntry(archive.get(), entry.get(),
                                                       nativePath(folder / source).get()));
            auto reopened = archiveAt("x.kvq");
            ASSERT_TRUE(reopened->open());
            expectEntries(*reopened, readFile(folder / source));
        }
    }
}

TEST_F(ResourceArchiveRewrite, AnEntryPastTwoGigabytesIsWrittenWithWideFields)
{
    auto archive = archiveAt("big.kvq");
    ASSERT_TRUE(archive->create(0, nullptr));
    const int64 far = int64(2147483647) + 10;
    // Entry data is written at the stream's position, so this seek puts it at 2147483657 without
    // gigabytes being written first.
    ASSERT_EQ(archive->getArchiveStream()->seek(far, IBStream::kSeekSet), far);
    auto* entry = new FResourceEntry(false);
    entry->setName(u"tail");
    Ref<FMemoryStream> source(new FMemoryStream);
    source->writeRaw("tail", 4);
    ASSERT_TRUE(archive->writeEntryData(source.get(), entry, nullptr));
    ASSERT_TRUE(archive->addChild(archive->getRoot(), entry));
    ASSERT_TRUE(archive->finish());
    archive->close();

    std::ifstream file(folder / "big.kvq", std::ios::binary);
    // Only the trailer is read, as loading the file whole would take over two gigabytes.
    file.seekg(-48, std::ios::end);
    std::string trailer(48, '\0');
    file.read(trailer.data(), 48);
    // The 32 zero bytes stand where an engine would be named. The directory is one record of 25
    // bytes: 4 for flags, 8 each for offset and size, and "tail" with its NUL.
    EXPECT_EQ(trailer, std::string(32, '\0') + le32(4 + 8 + 8 + 5) + le32(1) + le32(48) + "KVQ3");

    auto reopened = archiveAt("big.kvq");
    ASSERT_TRUE(reopened->open());
    auto* found = dynamic_cast<FResourceEntry*>(reopened->findNode(Ref<FPath>(new FPath(u"/tail")).get()));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getOffset(), far);
    EXPECT_EQ(readEntry(*reopened, u"/tail"), "tail");
}

} // namespace
} // namespace Quelmarsh
