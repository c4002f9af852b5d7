/*
 * Checks ContentPack on real files: opening through the registered handler, use of file
 * descriptors, listing with invisible entries, comparing, and storing. The tests write a source
 * folder, pack it and open the result with openThroughHandler, which takes the route by file type
 * and virtual file system. The ContentPacks suite runs its tests twice, for packs built without
 * and with the compression engine; the others use the plain fixture. The last two tests need no
 * pack and cover the header detectors and the registration of the three archive types.
 */
#include "media/content/archives/tests/packs_testsupport.h"

#include "base/classfactory.h"
#include "base/onetimeprocedure.h"
#include "cm/cmlinkedlist.h"
#include "framework/filesystem/virtual/fvfilesystem.h"
#include "framework/filesystem/virtual/fvfshandler.h"
#include "framework/streams/archives/fattributes.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentpack.h"
#include "media/content/archives/zrbarchive.h"
#include "media/model/iconfigureinvisible.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;
using Testing::text8;

// The pack the registered handler makes of the file, through a virtual file system
// as a record opens it; null when the file does not open as a pack.
Ref<ContentPack> openThroughHandler(const std::string& file)
{
    auto path = nativePath(file);
    // The file type has to be known before the virtual file system is made, since handlers are
    // registered by file type.
    path->determineFileType(false);
    Ref<FVFileSystem> files(new FVFileSystem(path.get(), true));
    auto* pack = dynamic_cast<ContentPack*>(files->getTarget());
    // The file system goes away when this function returns, so the pack needs a reference of its
    // own. Ref takes that one over without adding another. A target of a different class leaves
    // the cast, and so the result, null.
    if (pack) pack->addRef();
    return Ref<ContentPack>(pack);
}

// The parameter says whether a pack is built with the engine; tests hand it on through GetParam.
class ContentPacks : public PackFolderTest, public ::testing::WithParamInterface<bool>
{
};

// The lambda puts a readable word at the end of the test names, such as
// Engine/ContentPacks.AnOpenPackHoldsNoFileDescriptor/Zlib in place of an index.
INSTANTIATE_TEST_SUITE_P(Engine, ContentPacks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Zlib" : "Plain"; });

// The newer description entry wins over the older one; a resource file with neither
// is no pack.
TEST_P(ContentPacks, OpenWithTheDescriptionEntryThatIsThere)
{
    buildPack("old.qyxsound", descriptionXml("3", "Older"), GetParam(), "archive.xml");
    // The older entry goes into the source folder of the next pack before that pack is built, so
    // the finished file holds both descriptions. Different names and format versions show which
    // one was read.
    makeFile("both.qyxsound.src/.quelmarsh/archive.xml", descriptionXml("3", "Older"));
    buildPack("both.qyxsound", descriptionXml("5", "Newer"), GetParam());
    makeFile("none.src/Samples/kick.wav", "x");
    build("none.src", "none.qyxsound", GetParam());

    auto old = openThroughHandler(folder / "old.qyxsound");
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->isOpen());
    EXPECT_EQ(text8(old->getInfo().get(ArchiveInfo::kLongName)), "Older");
    EXPECT_EQ(old->getArchiveInfoVersion(), 3);

    auto both = openThroughHandler(folder / "both.qyxsound");
    ASSERT_TRUE(both);
    EXPECT_EQ(text8(both->getInfo().get(ArchiveInfo::kLongName)), "Newer");
    EXPECT_EQ(readEntry(*both, u"/Samples/kick.wav"), bytePattern(5000));

    // The same file is refused on both routes: the handler gives no pack, and create gives no
    // record.
    EXPECT_FALSE(openThroughHandler(folder / "none.qyxsound"));
    auto none = nativePath(folder / "none.qyxsound");
    EXPECT_EQ(Content::create(none.get()), nullptr);
}

// An open pack holds no descriptor: each entry stream opens the file for itself and
// closes it again.
TEST_P(ContentPacks, AnOpenPackHoldsNoFileDescriptor)
{
    buildPack("p.qyxsound", descriptionXml("3"), GetParam());
    // Counted after building and before opening, so a difference later on comes from the pack or
    // its streams.
    const int before = openDescriptors();
    auto pack = openThroughHandler(folder / "p.qyxsound");
    ASSERT_TRUE(pack);
    EXPECT_EQ(openDescriptors(), before);

    Ref<FPath> entry(new FPath(u"/Samples/kick.wav", kPathFile));
    FStream* stream = pack->openReadStream(entry.get(), FFileArchive::kReadMode);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(openDescriptors(), before + 1);
    char bytes[16] = {};
    // Reads 16 of the 5000 bytes, so the stream is closed halfway through the entry and must still
    // give its descriptor back.
    EXPECT_EQ(stream->readRaw(bytes, sizeof(bytes)), 16);
    // The stream goes back to the pack that opened it and is not released directly.
    pack->closeStream(stream);
    EXPECT_EQ(openDescriptors(), before);

    // A copy holds none either.
    Ref<ContentPack> copy(pack->clone());
    EXPECT_EQ(openDescriptors(), before);
    // The copy reads by itself, opening the file for the entry and closing it again, as the next
    // count shows.
    EXPECT_EQ(readEntry(*copy, u"/Samples/kick.wav"), bytePattern(5000));
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(PackFolderTest, ClosingLetsThePackGo)
{
    buildPack("p.qyxsound", descriptionXml("3"));
    auto pack = openThroughHandler(folder / "p.qyxsound");
    ASSERT_TRUE(pack);
    EXPECT_TRUE(pack->reservedPathQuery(nullptr));
    EXPECT_TRUE(pack->close());
    EXPECT_FALSE(pack->isOpen());
    // After closing, an entry is simply not found: readEntry answers with its text for a missing
    // entry.
    EXPECT_EQ(readEntry(*pack, u"/Samples/kick.wav"), "(none)");
}

// A pack whose folder "Kit" holds one visible and two invisible entries.
class PackWithInvisibleEntriesTest : public PackFolderTest
{
protected:
    // Fills the source folder by hand instead of calling buildPack, which would add a Samples
    // folder. The root then holds exactly Kit and the invisible .quelmarsh, and the tests can
    // compare whole listings.
    Ref<ContentPack> openPack()
    {
        makeFile("p.src/.quelmarsh/archive_info.xml", descriptionXml("3"));
        makeFile("p.src/Kit/.DS_Store", "x");
        makeFile("p.src/Kit/kick.wav", "k");
        makeFile("p.src/Kit/.cfg", "c");
        build("p.src", "p.qyxsound");
        return openThroughHandler(folder / "p.qyxsound");
    }
};

// The iterator of a pack folder leaves out names that begin with '.' until it is
// told to show them.
TEST_F(PackWithInvisibleEntriesTest, InvisibleEntriesShowOnlyWhenAsked)
{
    auto pack = openPack();
    ASSERT_TRUE(pack);

    // Lists one folder and returns the names found. A negative show leaves the flag untouched, so
    // the default of 0 is tested as well. The names go into a set because the order of the entries
    // is not part of the check.
    auto names = [&](const char16* folderText, int32 show)
    {
        Ref<FPath> folderPath(new FPath(folderText, kPathFolder));
        Ref<FFileIterator> items(pack->createIterator(folderPath.get(), false, true));
        std::set<std::string> found;
        // A lambda that returns a value cannot use ASSERT, so it leaves by hand with an empty set,
        // which then fails the comparison in the caller.
        if (!items) return found;
        EXPECT_TRUE(items->isTypeOf("FFileArchiveIterator"));
        auto* configure = queryInterfaceOf<IConfigureInvisible>(items.get());
        EXPECT_NE(configure, nullptr);
        if (!configure) return found;
        EXPECT_EQ(configure->getInvisible(), 0);
        if (show >= 0) configure->setInvisible(show);
        EXPECT_EQ(configure->getInvisible(), show >= 0 ? show : 0);
        // The interface query added a reference, which is given back here; the iterator itself
        // stays alive through items.
        configure->release();
        while (FPath* item = items->next())
            found.insert(text8(item->getName()));
        return found;
    };
    EXPECT_EQ(names(u"/Kit", -1), (std::set<std::string>{"kick.wav"}));
    EXPECT_EQ(names(u"/Kit", 0), (std::set<std::string>{"kick.wav"}));
    EXPECT_EQ(names(u"/Kit", 1), (std::set<std::string>{".DS_Store", ".cfg", "kick.wav"}));
    EXPECT_EQ(names(u"/", -1), (std::set<std::string>{"Kit"}));
    EXPECT_EQ(names(u"/", 1), (std::set<std::string>{".quelmarsh", "Kit"}));
    Ref<FPath> missing(new FPath(u"/None", kPathFolder));
    // A missing folder gives null and not an empty iterator, so callers have to check before they
    // call next.
    EXPECT_EQ(pack->createIterator(missing.get(), false, true), nullptr);
}

// A copy lists on from where its original stood, with the original's flag.
TEST_F(PackWithInvisibleEntriesTest, ACopiedIteratorKeepsTheShowInvisibleFlag)
{
    auto pack = openPack();
    ASSERT_TRUE(pack);
    Ref<FPath> kit(new FPath(u"/Kit", kPathFolder));
    // Walks the iterator to its end and so uses it up; a second call on the same one would find
    // nothing.
    auto rest = [](FFileIterator& items)
    {
        std::set<std::string> found;
        while (FPath* item = items.next())
            found.insert(text8(item->getName()));
        return found;
    };

    for (int32 show : {1, 0})
    {
        Ref<FFileIterator> items(pack->createIterator(kit.get(), false, true));
        ASSERT_TRUE(items);
        auto* configure = queryInterfaceOf<IConfigureInvisible>(items.get());
        ASSERT_NE(configure, nullptr);
        configure->setInvisible(show);
        configure->release();

        // The flag is set before the copy is made, and the copy is asked through its own
        // interface, so the value cannot come from the original.
        Ref<FFileIterator> copy(items->clone());
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isTypeOf("ContentPackIterator", false));
        auto* copied = queryInterfaceOf<IConfigureInvisible>(copy.get());
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(copied->getInvisible(), show);
        copied->release();
        const std::set<std::string> expected =
            show ? std::set<std::string>{".DS_Store", ".cfg", "kick.wav"} : std::set<std::string>{"kick.wav"};
        EXPECT_EQ(rest(*copy), expected) << show;

        // Made after the first item, a copy answers what its original still has to.
        ASSERT_NE(items->next(), nullptr);
        // With the flag at 1, two of three entries are left for both; with 0 the single visible
        // one is already taken and both lists are empty. Were the position shared, the first walk
        // would leave nothing for the second, and the case with 1 would fail.
        Ref<FFileIterator> later(items->clone());
        EXPECT_EQ(rest(*later), rest(*items)) << show;
    }
}

// Packs are equal by their descriptions' identity, to descriptions of the same archive
// too; versions compare with packs and descriptions only.
TEST_F(PackFolderTest, PacksCompareByTheirDescriptions)
{
    // The first two packs share an identity and differ in name, the third has another identity.
    // That separates equality by identity from equality by content.
    buildPack("a.qyxsound", descriptionXml("3", "A"));
    buildPack("b.qyxsound", descriptionXml("3", "B"));
    buildPack("c.qyxsound", descriptionXml("3", "C", FUID(1, 2, 3, 4)));
    auto a = openThroughHandler(folder / "a.qyxsound");
    auto b = openThroughHandler(folder / "b.qyxsound");
    auto c = openThroughHandler(folder / "c.qyxsound");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->compare(b.get()), 0);
    EXPECT_TRUE(a->isEqual(&b->getInfo()));
    EXPECT_EQ(a->compare(c.get()), -1);
    EXPECT_FALSE(a->isEqual(c.get()));

    Ref<ArchiveInfo> newer(new ArchiveInfo);
    newer->set(ArchiveInfo::kVersion, String("3"));
    EXPECT_EQ(a->compareVersion(newer.get()), -1);
    // Versions compare without regard to identity: these are different archives with the same
    // version.
    EXPECT_EQ(a->compareVersion(c.get()), 0);
    Ref<FAttributes> other(new FAttributes);
    // An object that is neither pack nor description also answers -1, so -1 alone does not prove a
    // lower version.
    EXPECT_EQ(a->compareVersion(other.get()), -1);

    // Given another description, a pack becomes that archive.
    newer->setUID(FUID(1, 2, 3, 4));
    // The description now has the identity of the third pack and version 3. Before this call the
    // pack compared as -1 with both; afterwards it equals each of them.
    ASSERT_TRUE(a->setArchiveInfo(newer.get()));
    EXPECT_EQ(a->compare(c.get()), 0);
    EXPECT_EQ(a->compareVersion(newer.get()), 0);
}

// A pack stored by its file and description comes back through the class factory and
// opens on that file.
TEST_F(PackFolderTest, APackStoredAndRestoredByClassNameOpensAgain)
{
    buildPack("p.qyxsound", descriptionXml("3", "Kept"));
    auto pack = openThroughHandler(folder / "p.qyxsound");
    ASSERT_TRUE(pack);
    Ref<FAttributes> stored(new FAttributes);
    ASSERT_TRUE(pack->storeAttributes(stored.get()));
    // The description is stored as a nested set of attributes under this name, apart from those of
    // the pack itself.
    EXPECT_NE(stored->getAttributes("ArchiveInfo"), nullptr);

    // This class is registered without a namespace prefix, unlike the record class
    // QmMedia::Content.
    FUnknown* made = ClassFactory::instance()->createObject("ContentPack");
    ASSERT_NE(made, nullptr);
    Ref<ContentPack> restored(castToObject<ContentPack>(made));
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->isOpen());
    ASSERT_TRUE(restored->restoreAttributes(stored.get()));
    EXPECT_EQ(text8(restored->getInfo().get(ArchiveInfo::kLongName)), "Kept");
    // Restoring brings back the description, and opening is a separate step. As open takes no
    // path, the file has to come from the restored attributes.
    ASSERT_TRUE(restored->open());
    EXPECT_EQ(readEntry(*restored, u"/Samples/kick.wav"), bytePattern(5000));
}

// All three detectors read the same header line, up to its first zero byte.
TEST(ArchiveDetectors, AnswerTheHeaderLineOfAResourceFile)
{
    // The explicit lengths keep the zero byte inside the second text, where a plain literal would
    // end. The full line has 25 bytes. Bytes after a zero do not count, so the second case is
    // accepted, while the x in the third comes before any zero and makes the line too long. A line
    // without its carriage return, or without any line end, is refused as well.
    const struct
    {
        std::string bytes;
        bool detected;
    } cases[] = {
        {std::string("Quelmarsh Resource File\r\n", 25), true},
        {std::string("Quelmarsh Resource File\r\n\0garbage", 33), true},
        {std::string("Quelmarsh Resource File\r\nx", 26), false},
        {std::string("Quelmarsh Resource File\n", 24), false},
        {std::string("Quelmarsh Resource File", 23), false},
        {std::string(), false},
    };
    for (const auto& c : cases)
    {
        // The detectors take a pointer to bytes that are not const, hence the cast.
        auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(c.bytes.data()));
        const int count = int(c.bytes.size());
        // The answer is compared by address: a detector returns the one shared type object of its
        // kind, or null.
        EXPECT_EQ(detectQyxSoundArchive(bytes, count), c.detected ? &qyxSoundArchiveType() : nullptr)
            << c.bytes;
        EXPECT_EQ(detectVexmereArchive(bytes, count), c.detected ? &vexmereArchiveType() : nullptr)
            << c.bytes;
        EXPECT_EQ(detectZrbArchive(bytes, count), c.detected ? &zrbArchiveType() : nullptr) << c.bytes;
    }
}

TEST(ArchiveFileTypes, RegisterOnceHoweverOftenAsked)
{
    // The two start-up procedures of the content files, and no other.
    OneTimeProcedure::setFilter(
        [](const OneTimeProcedure& record)
        { return !std::strcmp(record.name, "ContentPack") || !std::strcmp(record.name, "ZRBArchive"); });
    const bool ran = OneTimeProcedure::runInit(0);
    // The filter is removed before the result is checked, because a failing ASSERT would end the
    // test and leave it in force for later ones.
    OneTimeProcedure::setFilter(nullptr);
    ASSERT_TRUE(ran);
    registerArchiveFileTypes();
    registerArchiveFileTypes();
    // Registering a type that is already there still counts as success.
    ASSERT_TRUE(registerZRBArchiveType());
    int qyxSound = 0, vexmere = 0, zrb = 0;
    CmIterator* handlers = FVfsHandler::list().newIterator();
    while (!handlers->atEnd())
    {
        auto* handler = static_cast<FVfsHandler*>(handlers->next());
        // A comparison adds 1 or 0, so the sums count the handlers of each type; a second
        // registration would show as 2.
        qyxSound += handler->getFileType() == &qyxSoundArchiveType();
        vexmere += handler->getFileType() == &vexmereArchiveType();
        zrb += handler->getFileType() == &zrbArchiveType();
    }
    // newIterator leaves the iterator to its caller, who has to delete it.
    delete handlers;
    EXPECT_EQ(qyxSound, 1);
    EXPECT_EQ(vexmere, 1);
    EXPECT_EQ(zrb, 1);

    const struct
    {
        const char16* extension;
        const FFileType* type;
        const char* name;
    } types[] = {{u"qyxsound", &qyxSoundArchiveType(), "Quelmarsh Qyx Sound Archive"},
                 {u"vexmere", &vexmereArchiveType(), "Quelmarsh Vexmere Archive"},
                 {u"zrb", &zrbArchiveType(), "Movrane 3 Content File"}};
    for (const auto& t : types)
    {
        // The lookup has to return the very type object that the handlers carry, not just one with
        // the same name.
        EXPECT_EQ(FFileType::findByExtension(t.extension), t.type);
        EXPECT_EQ(text8(t.type->getName()), t.name);
    }
}

} // namespace
} // namespace Quelmarsh::QmMedia
