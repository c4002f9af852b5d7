// The XML archive reader on a preferences file's bytes: the saved fuzz corpus replays,
// its seeds are what the writer writes today, and an element inside a text is refused.
#include "framework/streams/tests/archiveseeds.h"
#include "framework/streams/tests/hostilexml.h"
#include "framework/streams/tests/xmltestsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Quelmarsh::Testing
{
namespace
{

const std::filesystem::path kCorpus = QM_XML_CORPUS_DIR;

SeedBytes xmlSeed(bool withObjects)
{
    runXmlStartup();
    IPtr<FAttributes> list = seedList(withObjects);
    if (withObjects)
    {
        // Deep enough for its record to be written after the entries.
        FAttributes* level = list.get();
        for (int i = 0; i < 8; ++i)
        {
            auto* member = new FAttributes;
            level->setObject("m", member, FAttributes::kOwned);
            level = member;
        }
        level->setObject("deep", owned(new CmString("deep")).get(), FAttributes::kShared);
    }
    IPtr<FMemoryStream> stream = owned(new FMemoryStream);
    FXmlArchive(stream.get(), FXmlArchive::kWriting).write(kPreferencesRoot, *list);
    return SeedBytes(stream->getData(), stream->getData() + stream->getSize());
}

// With QM_WRITE_CORPUS set the seeds are written into the corpus folder. The seed with
// objects names them by their addresses, so only its reading back is checked.
TEST(HostileXml, SeedsAreWhatTheWriterWrites)
{
    const bool write = std::getenv("QM_WRITE_CORPUS") != nullptr;
    for (const bool withObjects : {false, true})
    {
        const std::string name = withObjects ? "seed-objects.xml" : "seed-preferences.xml";
        const SeedBytes seed = xmlSeed(withObjects);
        if (write)
        {
            std::ofstream out(kCorpus / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
        }
        const SeedBytes saved = fileBytes(kCorpus / name);
        if (!withObjects)
        {
            EXPECT_EQ(saved, seed) << name;
        }
        EXPECT_TRUE(readHostileXml(seed.data(), seed.size())) << name;
        EXPECT_TRUE(readHostileXml(saved.data(), saved.size())) << name;
    }
}

TEST(HostileXml, SavedCorpusReplays)
{
    std::size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(kCorpus))
    {
        const SeedBytes input = fileBytes(file.path());
        EXPECT_TRUE(readHostileXml(input.data(), input.size())) << file.path();
        ++files;
    }
    EXPECT_GE(files, 3u);
}

TEST(HostileXml, AnObjectInsideATextIsRefused)
{
    const SeedBytes input = fileBytes(kCorpus / "xml-object-inside-string.xml");
    ASSERT_FALSE(input.empty());
    IPtr<FMemoryStream> stream =
        owned(new FMemoryStream(const_cast<uint8*>(input.data()), int64(input.size())));
    IPtr<FAttributes> list = owned(new FAttributes);
    FXmlArchive reader(stream.get(), FXmlArchive::kReading);
    EXPECT_FALSE(reader.read(kPreferencesRoot, *list));
    EXPECT_EQ(list->count(), 0);
}

} // namespace
} // namespace Quelmarsh::Testing
