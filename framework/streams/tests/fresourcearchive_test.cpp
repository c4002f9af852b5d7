/*
 * Tests that pack folder trees or hand-made entries into a resource archive, then check the bytes
 * on disk or read the entries back. Most tests build files below the fixture's folder and call
 * pack; the last one drives create, writeEntryData, addChild, finish and close itself. It then
 * opens the file through a second archive object, so the result comes from disk and not from
 * memory.
 */
#include "framework/services/tests/translationtestsupport.h"
#include "framework/streams/tests/resourcearchive_testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

using Testing::kHeader;
using Testing::record;
using Testing::shortTrailer;

using ResourceArchiveWriting = ResourceFolderTest;

TEST_F(ResourceArchiveWriting, PacksAFolderTreeInPreOrderWithClosingRecords)
{
    makeFile("src/a/b", "hello");
    std::filesystem::create_directories(folder / "src/a/c");
    auto archive = pack("src", "x.kvq", FResourceArchive::kRecurse);

    // Records follow pre-order: a folder's record, then its contents, then a ".." record that
    // closes it. Here the first ".." closes c and the second closes a; the root gets no closing
    // record.
    const std::string directory = record(0x9, 0, 0, "a") + record(0xA, 25, 5, "b") + record(0x9, 0, 0, "c") +
                                  record(0x1, 0, 0, "..") + record(0x1, 0, 0, "..");
    EXPECT_EQ(readFile(folder / "x.kvq"), kHeader + "hello" + directory + shortTrailer(72, 5));

    EXPECT_EQ(readEntry(*archive, u"/a/b"), "hello");
    EXPECT_TRUE(archive->exists(Ref<FPath>(new FPath(u"/a/c", kPathFolder)).get()));
}

TEST_F(ResourceArchiveWriting, NamesOutsideAsciiCarryTheUtf8Mark)
{
    makeFile("src/plain.txt", "p");
    makeFile("src/\xC3\xA9.txt", "e");
    auto archive = pack("src", "names.kvq", 0);

    const std::string bytes = readFile(folder / "names.kvq");
    // Each search pattern includes the bytes directly before the name, so a mark in front of the
    // plain ASCII name would make the first search fail.
    EXPECT_NE(bytes.find(le32(1) + "plain.txt" + std::string(1, '\0')), std::string::npos);
    EXPECT_NE(bytes.find(le32(1) + "\xEF\xBB\xBF\xC3\xA9.txt" + std::string(1, '\0')), std::string::npos);
    EXPECT_EQ(readEntry(*archive, u"/\u00E9.txt"), "e");
    EXPECT_EQ(readEntry(*archive, u"/plain.txt"), "p");
}

TEST_F(ResourceArchiveWriting, EmptyFoldersAreLeftOutWhenAsked)
{
    makeFile("src/full/f", "x");
    // The folder empty holds another folder but no file at any depth, which is what the skip flag
    // goes by.
    std::filesystem::create_directories(folder / "src/empty/inner");
    auto archive =
        pack("src", "skip.kvq", FResourceArchive::kRecurse | FResourceArchive::kSkipFoldersWithoutFiles);
    EXPECT_TRUE(archive->exists(Ref<FPath>(new FPath(u"/full", kPathFolder)).get()));
    EXPECT_FALSE(archive->exists(Ref<FPath>(new FPath(u"/empty", kPathFolder)).get()));
}

TEST_F(ResourceArchiveWriting, AnOverlongNameIsLeftOutWithWhatItHolds)
{
    auto archive = archiveAt("long.kvq");
    ASSERT_TRUE(archive->create(0, nullptr));
    auto* longFolder = new FResourceEntry(true);
    longFolder->setName(std::u16string(2048, u'n').c_str());
    ASSERT_TRUE(archive->addChild(archive->getRoot(), longFolder));
    for (auto [parent, name] :
         {std::pair<FFileArchiveNode*, const char16*>{longFolder, u"inner"}, {archive->getRoot(), u"kept"}})
    {
        auto* entry = new FResourceEntry(false);
        entry->setName(name);
        Ref<FMemoryStream> source(new FMemoryStream);
        source->writeRaw("data", 4);
        ASSERT_TRUE(archive->writeEntryData(source.get(), entry, nullptr));
        ASSERT_TRUE(archive->addChild(parent, entry));
    }
    // finish reports the omission by answering false, yet the file it leaves must open and hold
    // kept. The entry inner goes with its overlong parent, so the count below is 1.
    EXPECT_FALSE(archive->finish());
    archive->close();

    auto reopened = archiveAt("long.kvq");
    ASSERT_TRUE(reopened->open());
    EXPECT_EQ(readEntry(*reopened, u"/kept"), "data");
    Ref<FFileIterator> items(
        reopened->createIterator(Ref<FPath>(new FPath(u"/", kPathFolder)).get(), false, false));
    int32 count = 0;
    while (items->next())
        ++count;
    EXPECT_EQ(count, 1);
}

} // namespace
} // namespace Quelmarsh
