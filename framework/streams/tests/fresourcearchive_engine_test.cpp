/*
 * Tests resource archives whose entries pass through the compression engine: the bytes on disk, a
 * damaged entry, and reads from several threads. The shared fixture supplies a temporary folder
 * and helpers that pack, open and read archives. Files are checked against the layout header,
 * entry data, directory, 48-byte trailer. A file test therefore packs first, and then looks at or
 * alters the bytes on disk.
 */
#include "framework/streams/tests/resourcearchive_testsupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Quelmarsh
{
namespace
{

using namespace Testing;

class ResourceArchiveEngine : public ResourceFolderTest
{
protected:
    void SetUp() override { ensureZLibEngine(); }
};

TEST_F(ResourceArchiveEngine, CompressibleEntriesAreCodedAndOthersStoredPlainly)
{
    const std::string noisy = noise(100000);
    const std::string zeros(100000, '\0');
    makeFile("src/noise", noisy);
    makeFile("src/zeros", zeros);
    auto archive = pack("src", "coded.kvq", FResourceArchive::kUseEngine);

    const std::string bytes = readFile(folder / "coded.kvq");
    // The trailer is 32 characters naming the engine, then four 4-byte fields: directory size,
    // record count, the trailer's own size of 48, and the tag.
    const std::string trailer = bytes.substr(bytes.size() - 48);
    EXPECT_EQ(trailer.substr(0, 32), "443752F15680439CAC5CB48A13A8D6DE");
    EXPECT_EQ(trailer.substr(40), le32(48) + "KVQ3");

    // Records in name order: the noise plainly right after the header, the zeros coded.
    const std::string noiseRecord = le32(0xA) + le64(25) + le64(100000) + "noise" + std::string(1, '\0');
    const size_t directory = bytes.find(noiseRecord);
    ASSERT_NE(directory, std::string::npos);
    // A coded record has one more 8-byte field: flags at 0, offset at 4, stored size at 12, full
    // size at 20, and the name at 28. Its flags 0xE are the plain 0xA plus 0x4.
    const std::string zerosRecord = bytes.substr(directory + noiseRecord.size(), 4 + 8 + 8 + 8 + 6);
    EXPECT_EQ(zerosRecord.substr(0, 12), le32(0xE) + le64(25 + 100000));
    uint64 stored = 0;
    // The number is little-endian, so the loop starts at the highest byte. The exact size depends
    // on the compressor, and only its range is tested.
    for (int i = 7; i >= 0; --i)
        stored = (stored << 8) | uint8(zerosRecord[12 + i]);
    EXPECT_GT(stored, 0u);
    EXPECT_LT(stored, 1000u);
    EXPECT_EQ(zerosRecord.substr(20), le64(100000) + "zeros" + std::string(1, '\0'));

    EXPECT_EQ(readEntry(*archive, u"/zeros"), zeros);
    EXPECT_EQ(readEntry(*archive, u"/noise"), noisy);
}

TEST_F(ResourceArchiveEngine, ADamagedCodedEntryFailsInsteadOfEndingEarly)
{
    makeFile("src/zeros", std::string(200000, '\0'));
    pack("src", "flip.kvq", FResourceArchive::kUseEngine);
    std::string bytes = readFile(folder / "flip.kvq");
    // Byte 65 of the file lies 40 bytes into the coded data. XOR with a value other than zero is
    // certain to change it.
    bytes[25 + 40] = char(bytes[25 + 40] ^ 0x5A);
    writeFile(folder / "flip.kvq", bytes);

    auto archive = archiveAt("flip.kvq");
    ASSERT_TRUE(archive->open());
    EXPECT_EQ(readEntry(*archive, u"/zeros"), "(failed)");
    // A rewrite meeting it stops, rather than storing the entry cut short.
    EXPECT_FALSE(archive->compact(0, nullptr));
    EXPECT_EQ(readFile(folder / "flip.kvq"), bytes);
}

// An archive in memory whose entries are read whole: threads reading at once share
// its one stream, which the archive's lock keeps to one reader at a time.
TEST_F(ResourceArchiveEngine, WholeEntryReadsFromOneStreamTakeTurns)
{
    Ref<FMemoryStream> memory(new FMemoryStream);
    Ref<FResourceArchive> archive(new FResourceArchive(memory.get()));
    ASSERT_TRUE(archive->create(FResourceArchive::kUseEngine, nullptr));
    const std::vector<std::string> contents = {std::string(50000, 'a'), noise(50000),
                                               std::string(70000, 'c')};
    for (size_t i = 0; i < contents.size(); ++i)
    {
        auto* entry = new FResourceEntry(false);
        entry->setName(i == 0 ? u"a" : i == 1 ? u"b" : u"c");
        Ref<FMemoryStream> source(new FMemoryStream);
        source->writeRaw(contents[i].data(), int32(contents[i].size()));
        ASSERT_TRUE(archive->writeEntryData(source.get(), entry, nullptr));
        // From here the tree holds the entry, so it is not released in this loop.
        ASSERT_TRUE(archive->addChild(archive->getRoot(), entry));
    }
    ASSERT_TRUE(archive->finish());
    // Reads back, from the same memory, the directory that finish has just written.
    ASSERT_TRUE(archive->open());
    archive->setFlags(archive->getFlags() | FFileArchive::kSeparateStreams);

    std::vector<std::string> seen[4];
    std::vector<std::thread> readers;
    for (auto& results : seen)
        readers.emplace_back(
            [&archive, &results]
            {
                for (int round = 0; round < 5; ++round)
                    for (const char16* name : {u"/a", u"/b", u"/c"})
                        results.push_back(readEntry(*archive, name));
            });
    // Joining first means no thread is still appending when the results are compared.
    for (auto& reader : readers)
        reader.join();
    for (const auto& results : seen)
    {
        ASSERT_EQ(results.size(), 15u);
        // Five rounds over three names give 15 results in the order a, b, c, so result i belongs
        // to content i modulo 3.
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i], contents[i % 3]) << i;
    }
}

} // namespace
} // namespace Quelmarsh
