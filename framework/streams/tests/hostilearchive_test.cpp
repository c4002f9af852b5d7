// The object archive's readers on outside bytes: the saved fuzz corpus, the inputs that
// once leaked or read a wild address, and the graphs no reader may build.
#include "framework/streams/tests/archiveseeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace Quelmarsh::Testing
{
namespace
{

const std::filesystem::path kCorpus = QM_ARCHIVE_CORPUS_DIR;

// With QM_WRITE_CORPUS set the seeds are written into the corpus folder; otherwise the
// committed seeds must be what the writers write today.
TEST(HostileArchive, SeedsAreWhatTheWritersWrite)
{
    const bool write = std::getenv("QM_WRITE_CORPUS") != nullptr;
    for (const auto& [name, seed] : archiveSeeds())
    {
        if (write)
        {
            std::ofstream out(kCorpus / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
        }
        const SeedBytes saved = fileBytes(kCorpus / name);
        if (seed.sameEveryRun)
            EXPECT_EQ(saved, seed.bytes) << name;
        else
            EXPECT_EQ(saved.size(), seed.bytes.size()) << name;
        EXPECT_TRUE(readHostileArchive(seed.bytes.data(), seed.bytes.size())) << name;
    }
}

TEST(HostileArchive, SavedCorpusReplays)
{
    std::size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(kCorpus))
    {
        const SeedBytes input = fileBytes(file.path());
        EXPECT_TRUE(readHostileArchive(input.data(), input.size())) << file.path();
        ++files;
    }
    EXPECT_GE(files, 6u);
}

// A view over the archive part of an input, read as readHostileArchive reads it.
struct ArchiveInput
{
    explicit ArchiveInput(const SeedBytes& input)
        : bytes(input), stream(owned(new FMemoryStream(bytes.data() + 1, int64(bytes.size() - 1)))),
          archive(stream.get(), 0, nullptr, bytes[0] & 1)
    {
    }
    SeedBytes bytes;
    IPtr<FMemoryStream> stream;
    FNewArchive archive;
};

TEST(HostileArchive, AnUnownedNestedContainerThatFailsReleasesItsElements)
{
    ArchiveInput input(fileBytes(kCorpus / "archive-nested-unowned-container.bin"));
    // The outer stack fails after its first element; the leak check of the test run
    // sees anything the elements kept.
    EXPECT_EQ(input.archive.readObject("CmObject"), nullptr);
}

TEST(HostileArchive, AClassReferenceAtOrAfterItselfIsNotFollowed)
{
    ArchiveInput input(fileBytes(kCorpus / "archive-wide-backreference.bin"));
    EXPECT_EQ(input.archive.readObject("CmObject"), nullptr);
    EXPECT_EQ(input.archive.getStatus(), FArchive::kUnknownClass);

    // Narrow: the first reference names offset 0, its own marker.
    const SeedBytes self{0, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0};
    ArchiveInput narrow(self);
    EXPECT_EQ(narrow.archive.readObject("CmObject"), nullptr);
    EXPECT_EQ(narrow.archive.getStatus(), FArchive::kUnknownClass);
    EXPECT_EQ(narrow.stream->tell(), 8);
}

TEST(HostileArchive, AListWhoseReferenceComesAheadOfItsRecordSavesWhatItRead)
{
    // As an object file reaches the list: loadBinary over the narrow object archive.
    ArchiveInput input(fileBytes(kCorpus / "attribute-list-reference-before-record.bin"));
    IPtr<FAttributes> list = owned(new FAttributes);
    list->loadBinary(&input.archive);
    EXPECT_TRUE(xmlSaveReadsBack(*list));
    IPtr<FMemoryStream> saved = owned(new FMemoryStream);
    FNewArchive writer(saved.get(), 1, nullptr);
    EXPECT_TRUE(list->saveBinary(&writer));
}

TEST(HostileArchive, AnObjectThatHoldsItselfIsNotReadBack)
{
    // A writer meets the list again while storing it and writes a back reference.
    IPtr<CmLinkedList> list = owned(new CmLinkedList);
    list->add(list.get()); // flag 0: no reference, no cycle on this side
    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    {
        FNewArchive writer(stream.get(), 1, nullptr);
        ASSERT_TRUE(writer.writeObject(list.get()));
    }
    list->removeAll();

    stream->rewind();
    FNewArchive reader(stream.get(), 0, nullptr);
    EXPECT_EQ(reader.readObject("CmObject"), nullptr);
    EXPECT_EQ(reader.getStatus(), FArchive::kBadObject);
}

TEST(HostileArchive, NestingIsBoundedAndTheLevelsBelowAreRead)
{
    struct Case
    {
        int32 depth;
        bool read;
    };
    for (const Case& c : {Case{FNewArchive::kMaxNesting, true}, Case{FNewArchive::kMaxNesting + 1, false}})
    {
        IPtr<CmLinkedList> top = owned(new CmLinkedList);
        top->setOwnership(CmContainer::kOwned);
        CmLinkedList* level = top.get();
        for (int32 i = 1; i < c.depth; ++i)
        {
            auto* below = new CmLinkedList;
            below->setOwnership(CmContainer::kOwned);
            level->add(below);
            level = below;
        }
        IPtr<FMemoryStream> stream = owned(new FMemoryStream);
        {
            FNewArchive writer(stream.get(), 1, nullptr);
            ASSERT_TRUE(writer.writeObject(top.get()));
        }
        stream->rewind();
        FNewArchive reader(stream.get(), 0, nullptr);
        IPtr<CmObject> read = owned(reader.readObject("CmObject"));
        EXPECT_EQ(read != nullptr, c.read) << c.depth;
    }
}

TEST(HostileArchive, AnObjectSizeBeyondTheRangeStopsTheRead)
{
    // Wide: a new class record for CmString, then a size of 2^63-1.
    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    stream->writeInt64(-1);
    stream->writeStr8("CmString");
    stream->writeInt16(0);
    stream->writeInt64(std::numeric_limits<int64>::max());
    stream->rewind();
    FNewArchive reader(stream.get(), 0, nullptr, 1);
    EXPECT_EQ(reader.readObject("CmObject"), nullptr);
    EXPECT_EQ(reader.getStatus(), FArchive::kStreamFailed);
}

} // namespace
} // namespace Quelmarsh::Testing
