#include "framework/streams/fmemorystream.h"
#include "media/content/archives/archivexmlpathfilter.h"
#include "media/content/archives/tests/packwriting_testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;
using Testing::text8;

// Reads fail from the first byte on.
class UnreadableStream : public FMemoryStream
{
public:
    int64 readRaw(void*, int32) override { return -1; }
};

class PackWriting : public PackFolderTest
{
protected:
    PackWriting() { ensureZLibEngine(); }

    // A new pack in the file, created through the engine, with the description.
    Ref<ContentPack> newPack(const std::string& file, ArchiveInfo& description)
    {
        auto path = nativePath(folder / file);
        Ref<ContentPack> pack(new ContentPack(path.get()));
        EXPECT_TRUE(pack->create(FResourceArchive::kUseEngine, nullptr));
        EXPECT_NE(pack->getEngine(), nullptr);
        EXPECT_TRUE(pack->setArchiveInfo(&description));
        return pack;
    }

    Ref<ContentPack> reopen(const std::string& file)
    {
        auto path = nativePath(folder / file);
        Ref<ContentPack> pack(new ContentPack(path.get()));
        EXPECT_TRUE(pack->open());
        return pack;
    }

    Ref<FObject> context{new FObject};
};

// Below format 4 the description goes to the older entry name. Either way it is
// stored as written, never through the engine, so its XML lies in the file as is.
TEST_F(PackWriting, TheDescriptionEntryFollowsTheFormatAndStaysUncoded)
{
    const struct
    {
        const char8* format;
        const char16* entry;
        const char16* other;
    } cases[] = {
        {"3", u"/.quelmarsh/archive.xml", u"/.quelmarsh/archive_info.xml"},
        {"4", u"/.quelmarsh/archive_info.xml", u"/.quelmarsh/archive.xml"},
    };
    for (const auto& one : cases)
    {
        SCOPED_TRACE(one.format);
        const std::string file = std::string("p") + one.format + ".qyxsound";
        Ref<ArchiveInfo> description = describedAs(one.format, "2.5", "Written");
        const std::string xml = xmlOf(*description);
        {
            Ref<ContentPack> pack = newPack(file, *description);
            pack->setMetadataContext(context.get());
            ASSERT_TRUE(pack->finish());
        }
        EXPECT_NE(readFile(folder / file).find(xml), std::string::npos);

        Ref<ContentPack> pack = reopen(file);
        FResourceEntry* entry = entryOf(*pack, one.entry);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->isEncoded());
        EXPECT_EQ(entry->getStoredSize(), int64(xml.size()));
        EXPECT_EQ(entry->getDecodedSize(), int64(xml.size()));
        EXPECT_EQ(storedBytes(*pack, one.entry), xml);
        EXPECT_EQ(entryOf(*pack, one.other), nullptr);
        EXPECT_EQ(text8(pack->getInfo().get(ArchiveInfo::kLongName)), "Written");
        EXPECT_EQ(text8(pack->getInfo().get(ArchiveInfo::kVersion)), "2.5");
        EXPECT_EQ(pack->getArchiveInfoVersion(), std::stoi(one.format));
    }
}

// Builders run in order: one that answers false is passed over, one that answers true
// with an empty text ends the run. A keep-raw entry stays out of the engine even when
// the engine would make it smaller.
TEST_F(PackWriting, BuildersAddTheirEntriesUntilOneHasNothing)
{
    const std::string compressible(4000, 'a');
    Ref<ScriptedBuilder> passes(new ScriptedBuilder(false, "unused", u"/meta/passed.txt"));
    Ref<ScriptedBuilder> raw(new ScriptedBuilder(true, compressible.c_str(), u"/meta/a.txt", true));
    Ref<ScriptedBuilder> coded(new ScriptedBuilder(true, compressible.c_str(), u"/meta/b.txt"));
    Ref<ScriptedBuilder> ends(new ScriptedBuilder(true, "", u"/meta/ends.txt"));
    Ref<ScriptedBuilder> never(new ScriptedBuilder(true, "z", u"/meta/never.txt"));

    makeFile("src/kick.wav", "kick");
    makeFile("src/.DS_Store", "x");
    {
        Ref<ContentPack> pack = newPack("p.qyxsound", *describedAs("4", "1.0"));
        ASSERT_TRUE(pack->setPathFilter(nullptr));
        auto source = nativePath(folder / "src", kPathFolder);
        bool cancel = false;
        ASSERT_TRUE(
            pack->addFolder(static_cast<FResourceEntry*>(pack->getRoot()), source.get(), 0, nullptr, cancel));
        pack->setMetadataContext(context.get());
        ASSERT_TRUE(giveBuilders(*pack, {passes.get(), raw.get(), coded.get(), ends.get(), never.get()}));
        ASSERT_TRUE(pack->finish());
    }
    EXPECT_EQ(passes->calls, 1);
    EXPECT_EQ(ends->calls, 1);
    EXPECT_EQ(never->calls, 0);
    EXPECT_EQ(raw->seenContext, context.get());
    EXPECT_EQ(raw->seenVersion, "1.0");
    EXPECT_EQ(raw->seenPaths, (std::vector<std::string>{"kick.wav"}));

    Ref<ContentPack> pack = reopen("p.qyxsound");
    EXPECT_EQ(entryOf(*pack, u"/meta/passed.txt"), nullptr);
    EXPECT_EQ(entryOf(*pack, u"/meta/ends.txt"), nullptr);
    EXPECT_EQ(entryOf(*pack, u"/meta/never.txt"), nullptr);
    EXPECT_EQ(entryOf(*pack, u"/.DS_Store"), nullptr);
    ASSERT_NE(entryOf(*pack, u"/meta/a.txt"), nullptr);
    ASSERT_NE(entryOf(*pack, u"/meta/b.txt"), nullptr);
    EXPECT_FALSE(entryOf(*pack, u"/meta/a.txt")->isEncoded());
    EXPECT_EQ(storedBytes(*pack, u"/meta/a.txt"), compressible);
    EXPECT_TRUE(entryOf(*pack, u"/meta/b.txt")->isEncoded());
    EXPECT_EQ(readEntry(*pack, u"/meta/b.txt"), compressible);
    EXPECT_EQ(readEntry(*pack, u"/kick.wav"), "kick");
}

// The context is what the builders are given; without one the pack cannot be finished.
TEST_F(PackWriting, WithoutAMetadataContextThePackCannotBeFinished)
{
    Ref<ScriptedBuilder> builder(new ScriptedBuilder(true, "x", u"/meta/a.txt", true));
    Ref<ContentPack> pack = newPack("p.qyxsound", *describedAs("4", "1.0"));
    giveBuilders(*pack, {builder.get()});
    EXPECT_FALSE(pack->writeMetadata());
    EXPECT_FALSE(pack->finish());
    EXPECT_EQ(builder->calls, 0);

    pack->setMetadataContext(context.get());
    ASSERT_TRUE(pack->finish());
    pack.reset();
    EXPECT_EQ(readEntry(*reopen("p.qyxsound"), u"/meta/a.txt"), "x");
}

// UTF-16 text goes out as UTF-8, 8-bit text as it is; neither gets a byte-order mark
// or a terminator.
TEST(ContentPackText, WritesUtf8WithoutMarkOrTerminator)
{
    const struct
    {
        String text;
        std::string bytes;
    } cases[] = {
        {String(u"\u00e9"), "\xC3\xA9"},
        {String(u"a\u20acb"), "a\xE2\x82\xAC"
                              "b"},
        {String("plain"), "plain"},
        {String(u""), ""},
    };
    Ref<ContentPack> pack(new ContentPack);
    for (const auto& one : cases)
    {
        Ref<FMemoryStream> stream(new FMemoryStream);
        EXPECT_TRUE(pack->writeText(one.text, stream.get()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize())),
                  one.bytes);
    }
    EXPECT_FALSE(pack->writeText(String(u"x"), nullptr));
}

// Appending raw data reports what happened: no pack stream or a failing read is no
// entry.
TEST_F(PackWriting, AppendingRawDataFailsWhenItCannotCopy)
{
    Ref<FMemoryStream> source(new FMemoryStream);
    source->writeRaw("abc", 3);
    FResourceEntry entry;

    Ref<ContentPack> unopened(new ContentPack(nativePath(folder / "none.qyxsound").get()));
    EXPECT_FALSE(unopened->appendRawEntryData(source.get(), &entry));

    Ref<ContentPack> pack = newPack("p.qyxsound", *describedAs("4", "1.0"));
    Ref<UnreadableStream> unreadable(new UnreadableStream);
    unreadable->writeRaw("abc", 3);
    EXPECT_FALSE(pack->appendRawEntryData(unreadable.get(), &entry));

    ASSERT_TRUE(pack->appendRawEntryData(source.get(), &entry));
    EXPECT_EQ(entry.getStoredSize(), 3);
    EXPECT_EQ(entry.getDecodedSize(), 3);
    EXPECT_FALSE(entry.isEncoded());
}

} // namespace
} // namespace Quelmarsh::QmMedia
