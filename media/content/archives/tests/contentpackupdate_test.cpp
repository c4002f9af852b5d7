/*
 * Runs ContentPack::update on real files in a temporary folder and checks the pack it writes. The
 * fixture builds an old pack through the engine, lays out a changed source folder and keeps the
 * old pack open as the object that update() is called on. The result goes to a separate file,
 * which the first test reopens to compare descriptions, entries and stored bytes.
 * TextRecordingHook collects the progress texts, which show whether a file was copied raw or
 * written anew. A metadata context must be set before update(), or the update fails.
 */
#include "media/content/archives/archivexmlpathfilter.h"
#include "media/content/archives/packprogress.h"
#include "media/content/archives/tests/packwriting_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;
using Testing::text8;

// Keeps every text and counts the runs.
class TextRecordingHook : public RecordingHook
{
public:
    void setText(const char16* text) override
    {
        // The base must run first, because the line below copies the text the base has recorded.
        // The parameter hides the member of the same name, hence this->text there.
        RecordingHook::setText(text);
        texts.push_back(this->text);
    }
    void beginRun() override
    {
        ++runs;
        RecordingHook::beginRun();
    }

    bool saw(const std::u16string& wanted) const
    {
        return std::find(texts.begin(), texts.end(), wanted) != texts.end();
    }

    std::vector<std::u16string> texts;
    int runs = 0;
};

// Lists one level only, and subfolders would appear by name too. Comparing the whole set therefore
// also catches a leftover temporary file.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

// An existing pack of version 2.5, built through the engine, and a content folder
// that says 7.0.0: one file as it was, one of the same size with a byte changed, a
// new one, an empty one and what a pack never takes.
class PackUpdate : public PackFolderTest
{
protected:
    void SetUp() override
    {
        // The filter reads the whole path text, the temporary folder's name included.
        ArchiveXMLPathFilter probe;
        auto base = nativePath(folder.path + "/", kPathFolder);
        // The skip returns from SetUp and the test body does not run, so existing is still null
        // then. Without it, a refused folder name would keep files out of the packs for a reason
        // that has nothing to do with the test.
        if (!probe.accept(base.get())) GTEST_SKIP() << "the temporary folder's name holds a refused part";

        ensureZLibEngine();
        makeFile("old/.quelmarsh/archive_info.xml", xmlOf(*describedAs("4", "2.5", "Drums")));
        makeFile("old/Samples/kick.wav", bytePattern(70000));
        makeFile("old/Samples/snare.wav", bytePattern(3000));
        build("old", "out/p.qyxsound", true);

        makeFile("new/.quelmarsh/archive_info.xml", xmlOf(*describedAs("4", "7.0.0", "Drums Two")));
        makeFile("new/Samples/kick.wav", bytePattern(70000));
        std::string snare = bytePattern(3000);
        // Flips one bit in the middle and leaves the length at 3000, so comparing sizes cannot
        // reveal the change; the contents have to be compared.
        snare[1500] ^= 1;
        makeFile("new/Samples/snare.wav", snare);
        makeFile("new/Samples/empty.wav", "");
        makeFile("new/Samples/.DS_Store", "x");
        makeFile("new/Samples/._kick.wav", "fork");
        makeFile("new/CVSData/a.wav", "cvs");
        makeFile("new/Extra/new.wav", noise(2000));

        existing = reopen("out/p.qyxsound");
        // Needed for an update to succeed. The failure test takes the context away again for one
        // of its cases.
        existing->setMetadataContext(context.get());
    }

    // An open that fails is reported as a test failure, but the pack is still returned, since the
    // fatal ASSERT macros cannot be used in a function that returns a value.
    Ref<ContentPack> reopen(const std::string& file)
    {
        auto path = nativePath(folder / file);
        Ref<ContentPack> pack(new ContentPack(path.get()));
        EXPECT_TRUE(pack->open());
        return pack;
    }

    bool update(const std::string& source, const std::string& target, ProgressHook* progress = nullptr)
    {
        auto from = nativePath(folder / source, kPathFolder);
        auto to = nativePath(folder / target);
        return existing->update(from.get(), to.get(), progress);
    }

    // Declared before the pack, so it is destroyed after it.
    Ref<FObject> context{new FObject};
    Ref<ContentPack> existing;
};

TEST_F(PackUpdate, UnchangedFilesKeepTheirStoredBytesAndTheRestIsWrittenAnew)
{
    Ref<ScriptedBuilder> builder(new ScriptedBuilder(true, "listed", u"/meta/list.txt"));
    giveBuilders(*existing, {builder.get()});
    TextRecordingHook progress;
    ASSERT_TRUE(update("new", "out/q.qyxsound", &progress));

    // The pack's own context and builders went to the new pack.
    EXPECT_EQ(builder->calls, 1);
    // Only the old pack was given the context and the builder, so seeing them here proves that
    // update() handed them on.
    EXPECT_EQ(builder->seenContext, context.get());
    // The new version is 3, which is neither the old pack's 2.5 nor the 7.0.0 in the folder's
    // description. The long name checked below does come from the folder.
    EXPECT_EQ(builder->seenVersion, "3");

    EXPECT_TRUE(progress.saw(u"Raw copy of kick.wav"));
    EXPECT_TRUE(progress.saw(u"Inserting new or changed snare.wav"));
    EXPECT_TRUE(progress.saw(u"Inserting new or changed new.wav"));
    EXPECT_FALSE(progress.saw(u"Raw copy of snare.wav"));

    Ref<ContentPack> fresh = reopen("out/q.qyxsound");
    EXPECT_EQ(text8(fresh->getInfo().get(ArchiveInfo::kVersion)), "3");
    EXPECT_EQ(text8(fresh->getInfo().get(ArchiveInfo::kLongName)), "Drums Two");

    FResourceEntry* before = entryOf(*existing, u"/Samples/kick.wav");
    FResourceEntry* after = entryOf(*fresh, u"/Samples/kick.wav");
    // Stops here if either entry is missing, because the checks below dereference both.
    ASSERT_TRUE(before && after);
    EXPECT_TRUE(after->isEncoded());
    EXPECT_EQ(after->getFlags(), before->getFlags());
    EXPECT_EQ(after->getStoredSize(), before->getStoredSize());
    EXPECT_EQ(after->getDecodedSize(), before->getDecodedSize());
    // Compares the bytes as they lie in the two packs, not the decoded contents. Together with the
    // equal flags and sizes this shows that the entry was carried over without being coded again.
    EXPECT_EQ(storedBytes(*fresh, u"/Samples/kick.wav"), storedBytes(*existing, u"/Samples/kick.wav"));

    for (const char8* name : {"Samples/kick.wav", "Samples/snare.wav", "Extra/new.wav"})
    {
        // Widens the name character by character, which is right for ASCII names only.
        const std::u16string inside = u"/" + std::u16string(name, name + std::strlen(name));
        EXPECT_EQ(readEntry(*fresh, inside.c_str()), readFile(folder / ("new/" + std::string(name)))) << name;
    }
    EXPECT_EQ(readEntry(*fresh, u"/meta/list.txt"), "listed");
    // The empty file is left out although its name is ordinary; the others are refused by name.
    // The folder CVSData must not appear either, not even without contents.
    for (const char16* absent : {u"/Samples/empty.wav", u"/Samples/.DS_Store", u"/Samples/._kick.wav",
                                 u"/CVSData/a.wav", u"/CVSData"})
    {
        FPath path(absent, kPathFile);
        EXPECT_EQ(fresh->findNode(&path), nullptr);
    }
    // The target stands beside the old pack with no working file left over.
    EXPECT_EQ(namesIn(folder / "out"), (std::set<std::string>{"p.qyxsound", "q.qyxsound"}));
}

// A failed update leaves the file it was to replace as it was, and nothing beside it.
TEST_F(PackUpdate, AFailedUpdateLeavesThePreviousFileAndNoOther)
{
    makeFile("target/q.qyxsound", "the previous pack");
    makeFile("undescribed/Samples/kick.wav", "k");
    // The empty name goes into both the short and the long name, which makes this description
    // invalid although its XML is well formed.
    makeFile("invalid/.quelmarsh/archive_info.xml", xmlOf(*describedAs("4", "7.0.0", "")));
    makeFile("invalid/Samples/kick.wav", "k");
    const struct
    {
        const char8* name;
        const char8* source;
        bool withContext;
    } cases[] = {
        {"no metadata context", "new", false},
        {"no description", "undescribed", true},
        {"invalid description", "invalid", true},
    };
    for (const auto& one : cases)
    {
        SCOPED_TRACE(one.name);
        // All cases share one pack, so the context is set or cleared in every round and nothing
        // carries over from the round before.
        existing->setMetadataContext(one.withContext ? context.get() : nullptr);
        EXPECT_FALSE(update(one.source, "target/q.qyxsound"));
        EXPECT_EQ(readFile(folder / "target/q.qyxsound"), "the previous pack");
        EXPECT_EQ(namesIn(folder / "target"), (std::set<std::string>{"q.qyxsound"}));
    }
}

// Byte counts past 2^31 - 1 are shown divided by the smallest power of ten that
// brings them within 32 bits.
TEST_F(PackUpdate, ProgressIsScaledToTheFolderSize)
{
    struct SizeGuard
    {
        // Holds the function that was in place before. The destructor puts it back at the end of
        // each round, also when an ASSERT leaves the test early, so later tests do not see the
        // fake size.
        FolderSizeFunction previous;
        ~SizeGuard() { replaceFolderSizeFunction(previous); }
    };
    // 3000000000 does not fit and is divided by 10, giving 300000000. 2147483647 is the largest
    // count that fits, so it keeps divisor 1.
    const struct
    {
        FolderSizeFunction size;
        int32 divisor;
        int32 range;
    } cases[] = {
        {[](FPath*) -> int64 { return 3000000000; }, 10, 300000000},
        {[](FPath*) -> int64 { return 2000000000; }, 1, 2000000000},
        {[](FPath*) -> int64 { return 2147483647; }, 1, 2147483647},
    };
    for (const auto& one : cases)
    {
        SCOPED_TRACE(one.divisor);
        SizeGuard guard{replaceFolderSizeFunction(one.size)};
        TextRecordingHook progress;
        // Every round writes the same target, so the second and third rounds also replace a pack
        // that is already there.
        ASSERT_TRUE(update("new", "out/q.qyxsound", &progress));
        EXPECT_EQ(progress.getDivisor(), one.divisor);
        EXPECT_EQ(progress.minimum, 0);
        EXPECT_EQ(progress.maximum, one.range);
        // Calling front() on an empty vector is undefined, so the test must stop here if no value
        // was recorded. The same goes for the texts below.
        ASSERT_FALSE(progress.values.empty());
        EXPECT_EQ(progress.values.front(), 0);
        ASSERT_FALSE(progress.texts.empty());
        EXPECT_EQ(progress.texts.front(), u"");
        // One run spans the whole update; the steps for single files do not begin runs of their
        // own.
        EXPECT_EQ(progress.runs, 1);
        EXPECT_FALSE(progress.isRunning());
    }
}

} // namespace
} // namespace Quelmarsh::QmMedia
