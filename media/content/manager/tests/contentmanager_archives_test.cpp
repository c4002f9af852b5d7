/*
 * Tests how the content manager registers archives, takes them back and indexes their pictures.
 * The fixtures write real packs to the test folder, let a ContentManager register them and then
 * look at three places: the archive manager's entries, the open state of the pack, and the calls a
 * recording receiver was given. The switches and the receiver are static in ContentManager, so
 * they are set per test and the receiver is taken out again afterwards. Reference counts are
 * checked as well, because a map takes over the reference of what is inserted into it.
 */
#include "media/content/manager/tests/manager_testsupport.h"

#include "cm/cmtime.h"
#include "core/referenceimpl.h"
#include "media/content/manager/contentfilter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;

using Testing::kFirstId;
using Testing::kSecondId;

// Writes down every registration it is told of.
class RecordingReceiver : public Core::ReferenceImpl<IArchiveRegistryPropagate>
{
public:
    // Each call becomes one line, such as "/x/a.qyxsound | digits | qyxsound | lazy", which
    // receivedFor builds in the same way, so that whole call lists can be compared.
    bool registerArchive(const char16* path, const char8* guid, const char8* scheme, bool lazy) override
    {
        String pathText(path);
        calls.push_back(utf8Of(pathText) + " | " + guid + " | " + scheme + (lazy ? " | lazy" : " | open"));
        return true;
    }

    std::vector<std::string> calls;
};

class ArchiveRegistrationTest : public ManagerTest
{
protected:
    ArchiveRegistrationTest()
    {
        // The fixture keeps the reference from new; the manager adds its own when the receiver is
        // set.
        receiver = new RecordingReceiver;
        ContentManager::setArchiveRegistryPropagate(receiver);
    }

    ~ArchiveRegistrationTest() override
    {
        // The receiver is cleared before the fixture gives up its reference, so the static pointer
        // does not outlive the test.
        ContentManager::setArchiveRegistryPropagate(nullptr);
        receiver->release();
    }

    // The server's flags: archives open lazily, no pictures.
    static void useServerFlags()
    {
        ContentManager::setOpenArchivesLazily(true);
        ContentManager::setRegisterContentPictures(false);
    }

    static bool isRegistered(const FUID& id)
    {
        // The archive manager knows an archive by its identity digits as text, not by its path.
        return FArchiveManager::instance()->isRegistered(String(idDigits(id).c_str()));
    }

    static ArchiveEntry* entryOf(const FUID& id)
    {
        // The tests use the result without a null check, so the archive has to be registered
        // before this is called.
        return FArchiveManager::instance()->findEntry(String(idDigits(id).c_str()));
    }

    std::string receivedFor(const std::string& file, const FUID& id, bool lazy)
    {
        return (folder / file) + " | " + idDigits(id) + " | qyxsound" + (lazy ? " | lazy" : " | open");
    }

    // A packed library whose pack is closed again, as a record known from the state file.
    Ref<Content> closedPack(const std::string& file, const FUID& id)
    {
        Ref<Content> content = packedLibrary(file, id, {});
        // Opening the pack during registration can be seen only if it starts out closed.
        EXPECT_TRUE(content->closePack());
        return content;
    }

    RecordingReceiver* receiver = nullptr;
};

TEST_F(ArchiveRegistrationTest, TheFlagsDecideWhetherThePackOpensAndWhatTheReceiverHears)
{
    // One combination of the two switches, and whether the pack is expected to be open after
    // registration.
    struct Case
    {
        bool lazily;
        bool pictures;
        bool opened;
    };
    // The pack stays closed only when opening is lazy and pictures are off. With lazy opening and
    // pictures on it is opened all the same, as the pictures are read from it.
    const Case cases[] = {
        {true, false, false}, {false, false, true}, {true, true, true}, {false, true, true}};
    uint8 serial = 0;
    for (const Case& c : cases)
    {
        ContentManager::setOpenArchivesLazily(c.lazily);
        ContentManager::setRegisterContentPictures(c.pictures);
        // Every case has an identity and a file of its own, so an archive registered by an earlier
        // case cannot make a later check pass.
        const FUID id = idOf(0x30, ++serial);
        const std::string file = "flags" + std::to_string(serial) + ".qyxsound";
        Ref<Content> content = closedPack(file, id);
        // The receiver is shared by all cases, so earlier calls have to go before the list is
        // compared as a whole.
        receiver->calls.clear();

        auto manager = makeManager();
        ASSERT_TRUE(manager->registerContentArchive(content.get())) << file;
        EXPECT_TRUE(isRegistered(id));
        EXPECT_EQ(content->isPackOpen(), c.opened) << file;
        // Comparing the full list also proves that the receiver heard of the archive exactly once.
        // Its lazy flag is the opposite of the pack being open.
        EXPECT_EQ(receiver->calls, std::vector<std::string>{receivedFor(file, id, !c.opened)});
    }
    EXPECT_FALSE(makeManager()->registerContentArchive(nullptr));
}

TEST_F(ArchiveRegistrationTest, ALazyArchiveOpensThroughItsOpenerOnFirstResolve)
{
    useServerFlags();
    Ref<Content> content = closedPack("lazy.qyxsound", kFirstId);
    auto manager = makeManager();
    ASSERT_TRUE(manager->registerContentArchive(content.get()));
    ASSERT_FALSE(content->isPackOpen());
    // The entry exists from the start but has no file system until somebody reads from the
    // archive.
    EXPECT_EQ(entryOf(kFirstId)->getFileSystem(), nullptr);

    // The first reader opens the pack, on its own thread.
    auto sample = nativePath("qyxsound://" + idDigits(kFirstId) + "/Samples/kick.wav");
    bool read = false;
    // read is a plain bool: the reader writes it and this thread looks at it only after join,
    // which orders the two accesses.
    std::thread reader(
        [&]
        {
            FStream* stream = nativeFileSystem().openReadStream(sample.get(), 0);
            read = stream != nullptr;
            if (stream) nativeFileSystem().closeStream(stream);
        });
    reader.join();
    EXPECT_TRUE(read);
    EXPECT_TRUE(content->isPackOpen());
    // The entry now serves the library's own pack and not a second copy of it.
    EXPECT_EQ(entryOf(kFirstId)->getFileSystem(), content->getPack());
}

TEST_F(ArchiveRegistrationTest, ACheckedRegistrationOfAKnownArchiveRegistersNothing)
{
    // The identity is taken first by another pack, so the entry's file system shows which of the
    // two archives it belongs to.
    registerArchiveOf(kFirstId);
    Ref<Content> content = packedLibrary("known.qyxsound", kFirstId, {});
    auto manager = makeManager();
    // A known archive counts as success: the use count stays at 1 and the entry keeps the pack it
    // had.
    EXPECT_TRUE(manager->registerArchiveLazy(true, content.get()));
    EXPECT_EQ(entryOf(kFirstId)->getUseCount(), 1);
    EXPECT_EQ(entryOf(kFirstId)->getFileSystem(), anyPack->getPack());

    EXPECT_TRUE(manager->registerArchiveLazy(false, content.get())) << "unchecked: one more use";
    EXPECT_EQ(entryOf(kFirstId)->getUseCount(), 2);

    // A zero identity is refused even without the check for known archives, just as a null content
    // is.
    Ref<Content> zero = closedLibrary("/x/zero.qyxsound", FUID());
    EXPECT_FALSE(manager->registerArchiveLazy(false, zero.get()));
    EXPECT_FALSE(manager->registerArchiveLazy(false, nullptr));
}

TEST_F(ArchiveRegistrationTest, LibrariesThatFailToRegisterAreRejectedAndStayWhereTheyWere)
{
    Ref<Content> good = closedPack("good.qyxsound", kFirstId);
    // No scheme for this file type: the archive manager refuses it.
    Ref<Content> bad = closedLibrary("/x/bad.bin", kSecondId);
    auto manager = makeManager();
    ContentMap& libraries = manager->getQyxSoundLibraries();
    for (Content* content : {good.get(), bad.get()})
    {
        // The map takes over a reference, so one is added for it and the Ref keeps its own.
        content->addRef();
        ASSERT_TRUE(libraries.insert(content));
    }
    ContentMap& rejected = manager->getRejectedLibraries();

    manager->registerLibraries(true, libraries, rejected);
    // A failed library is copied to the rejected map and not moved: both remain in the source map.
    EXPECT_EQ(libraries.size(), 2);
    ASSERT_EQ(rejected.size(), 1);
    EXPECT_EQ(rejected.find(kSecondId), bad.get());
    // The three are the Ref in this test, the reference given to the libraries map and the one of
    // the rejected map.
    EXPECT_EQ(bad->getRefCount(), 3) << "the rejected map holds a reference of its own";
    EXPECT_TRUE(isRegistered(kFirstId));
    EXPECT_TRUE(good->isPackOpen()) << "archives open at once by default";
    // The receiver is told of the successful registration only; the refused library leaves no
    // call.
    EXPECT_EQ(receiver->calls, std::vector<std::string>{receivedFor("good.qyxsound", kFirstId, false)});
}

TEST_F(ArchiveRegistrationTest, RemovingAnArchiveUnregistersItWhateverItsUseCount)
{
    registerArchiveOf(kSecondId);
    Ref<Content> unknown = closedLibrary("/x/unknown.qyxsound", kSecondId);
    auto manager = makeManager();
    // The identity is registered, but the library is not among the manager's own, and that decides
    // the answer.
    EXPECT_FALSE(manager->removeArchive(unknown.get()));
    EXPECT_TRUE(isRegistered(kSecondId)) << "the archive manager is left alone";
    EXPECT_FALSE(manager->removeArchive(nullptr));

    Ref<Content> library = packedLibrary("used.qyxsound", kFirstId, {});
    ASSERT_TRUE(manager->registerArchiveLazy(false, library.get()));
    // The second registration raises the use count to 2, so a plain unregistration that takes back
    // one use would leave the entry in place.
    ASSERT_TRUE(manager->registerArchiveLazy(false, library.get()));
    ASSERT_EQ(entryOf(kFirstId)->getUseCount(), 2);
    library->addRef();
    ASSERT_TRUE(manager->getQyxSoundLibraries().insert(library.get()));

    EXPECT_TRUE(manager->removeArchive(library.get()));
    EXPECT_FALSE(isRegistered(kFirstId));
    EXPECT_FALSE(library->isPackOpen());
    EXPECT_TRUE(manager->getQyxSoundLibraries().isEmpty());
    // The reference given to the map is gone and the one of this test remains, so removal released
    // it exactly once.
    EXPECT_EQ(library->getRefCount(), 1);
}

TEST_F(ArchiveRegistrationTest, AClientArchiveIsRegisteredOnlyForARegularFileOfANewIdentity)
{
    auto manager = makeManager();
    ContentMap& libraries = manager->getQyxSoundLibraries();
    // The returned record is dropped at once; what the test needs is the pack file left on disk.
    packedLibrary("client.qyxsound", kFirstId, {});
    auto file = nativePath(folder / "client.qyxsound");

    // An identity that is available already: nothing is opened or registered.
    Ref<Content> present = closedLibrary("/x/present.qyxsound", kSecondId);
    present->addRef();
    ASSERT_TRUE(libraries.insert(present.get()));
    // The identity passed in is the one already present, while the pack itself carries kFirstId.
    // That kFirstId stays unregistered shows that the question was settled by the argument.
    EXPECT_FALSE(manager->registerClientArchive(file.get(), kSecondId));
    EXPECT_FALSE(isRegistered(kFirstId));
    EXPECT_EQ(libraries.size(), 1);

    // Anything but a regular file is refused before it is opened.
    std::filesystem::create_directories(folder / "folder.qyxsound");
    // Opening a FIFO for reading blocks until a writer appears, so without the check of the file
    // type the test would hang here instead of failing.
    ASSERT_EQ(::mkfifo((folder / "fifo.qyxsound").c_str(), 0600), 0);
    for (const char* name : {"folder.qyxsound", "fifo.qyxsound", "missing.qyxsound"})
        EXPECT_FALSE(manager->registerClientArchive(nativePath(folder / name).get(), kFirstId)) << name;
    EXPECT_FALSE(manager->registerClientArchive(nullptr, kFirstId));

    // A link to a pack is followed; the library joins under its own identity.
    std::filesystem::create_symlink(folder / "client.qyxsound", folder / "link.qyxsound");
    // The announced identity is neither present nor the pack's own. It lets the call go ahead, and
    // the library is then filed under kFirstId, which was read from the pack.
    EXPECT_TRUE(manager->registerClientArchive(nativePath(folder / "link.qyxsound").get(), idOf(0x77, 0x77)));
    ASSERT_NE(libraries.find(kFirstId), nullptr);
    EXPECT_EQ(libraries.find(kFirstId)->getRefCount(), 1) << "the map holds the only reference";
    EXPECT_TRUE(isRegistered(kFirstId));

    // Announced under another identity than its own, which is there: nothing is added
    // and the new record is let go (the leak check sees it).
    Content* first = libraries.find(kFirstId);
    EXPECT_TRUE(manager->registerClientArchive(file.get(), idOf(0x78, 0x78)));
    // Still two: the record inserted at the start and the client library.
    EXPECT_EQ(libraries.size(), 2);
    // The same pointer shows that the first record was kept and not replaced by an equal one.
    EXPECT_EQ(libraries.find(kFirstId), first);
}

TEST_F(ArchiveRegistrationTest, AvailableLibrariesAnswerTheirTimeAndUrl)
{
    Ref<Content> library = packedLibrary("timed.qyxsound", kFirstId, {});
    auto manager = makeManager();
    library->addRef();
    ASSERT_TRUE(manager->getQyxSoundLibraries().insert(library.get()));

    CmTime time;
    ASSERT_TRUE(manager->getArchiveTime(kFirstId, time));
    EXPECT_EQ(time.seconds(), library->getModTime().seconds());
    // A copy with a known value, so that a write on the failing path would show.
    CmTime untouched(time);
    EXPECT_FALSE(manager->getArchiveTime(kSecondId, untouched));
    EXPECT_EQ(untouched.seconds(), time.seconds());

    String url("unchanged");
    // A path that belongs to no available library returns false and leaves the caller's text as it
    // was.
    EXPECT_FALSE(manager->getLibraryUrl(nativePath(folder / "other.qyxsound").get(), url));
    EXPECT_EQ(utf8Of(url), "unchanged");
    EXPECT_TRUE(manager->getLibraryUrl(nativePath(folder / "timed.qyxsound").get(), url));
    // The URL is the scheme and the identity digits, without the file name and without a slash at
    // the end.
    EXPECT_EQ(utf8Of(url), "qyxsound://" + idDigits(kFirstId));

    Ref<FPath> plain(new FPath(u"/x/external.qyxsound", kPathFile));
    manager->addExternalArchive(plain.get());
    // Null is ignored, which the count of 1 below confirms.
    manager->addExternalArchive(nullptr);
    CmArray& external = manager->getExternalQyxSoundArchives();
    ASSERT_EQ(external.getCount(), 1);
    // A plain FPath goes in and an FNPath of the same text comes out, so the list can be read as
    // native paths; the cast below relies on that.
    EXPECT_TRUE(external.at(0)->isTypeOf("FNPath", false));
    EXPECT_EQ(static_cast<FNPath*>(external.at(0))->toUtf8String(), "/x/external.qyxsound");
}

TEST_F(ArchiveRegistrationTest, TheReceiverIsHeldOnceAndLetGoWhenCleared)
{
    // One reference belongs to the fixture and one to the manager.
    EXPECT_EQ(receiver->referenceCount(), 2);
    // Setting the same receiver again must not add a second reference, as clearing it gives back
    // just one.
    ContentManager::setArchiveRegistryPropagate(receiver);
    EXPECT_EQ(receiver->referenceCount(), 2);
    ContentManager::setArchiveRegistryPropagate(nullptr);
    EXPECT_EQ(receiver->referenceCount(), 1);
    EXPECT_EQ(gArchiveRegistryPropagate, nullptr);
}

class ContentPicturesTest : public ManagerTest
{
protected:
    // A pack of the identity whose ".pictures" folder holds the files.
    Ref<Content> picturePack(const std::string& file, const FUID& id, const std::string& created,
                             const std::map<std::string, std::string>& pictures)
    {
        // The pictures are written to the source folder before packedLibrary is called, so that
        // they are there when the pack is made.
        for (const auto& [name, bytes] : pictures)
            makeFile(file + ".src/.pictures/" + name, bytes);
        return packedLibrary(file, id, {{ArchiveInfo::kCreationDateTime, created}});
    }

    // Returns the version stored for a picture key, or "(none)" when the index lacks it, so a
    // missing key fails as a readable comparison.
    static std::string versionOf(ContentManager& manager, const char* key)
    {
        std::u16string wide;
        // The index has UTF-16 keys. Widening char by char is correct for ASCII, which all keys
        // used here are.
        for (const char* c = key; *c; ++c)
            wide.push_back(char16(*c));
        auto found = manager.getContentPictures().entries().find(wide);
        return found == manager.getContentPictures().entries().end() ? "(none)" : found->second.version;
    }
};

TEST_F(ContentPicturesTest, RegisteredArchivesFillThePictureIndex)
{
    ContentManager::setRegisterContentPictures(true);
    Ref<Content> horns = picturePack("horns.qyxsound", kFirstId, "1999",
                                     {{"brass/Horn Section.png", "a"},
                                      {"brass/Horn Section_1.50x.png", "b"},
                                      {"brass/Horn Section.timestamp", "2\n"},
                                      {"keys/.default.png", "c"}});
    auto manager = makeManager();
    ASSERT_TRUE(manager->registerContentArchive(horns.get()));
    // Four files give two entries: the scaled variant and the time-stamp file belong to "Horn
    // Section.png" and get no entry of their own.
    EXPECT_EQ(manager->getContentPictures().entries().size(), 2u);
    // A key is the path in lower case with blanks and dots turned into underscores, so "brass/Horn
    // Section.png" becomes "brass/horn_section_png". The version is the first line of the
    // time-stamp file without its line break.
    EXPECT_EQ(versionOf(*manager, "brass/horn_section_png"), "2");
    EXPECT_EQ(versionOf(*manager, "keys/_default_png"), "1999") << "no time-stamp file: the creation time";

    // The name is given without the extension and in any case. The path found keeps the spelling
    // of the file in the pack.
    Ref<FNPath> found(manager->getPicture(String("Brass/Horn Section")));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->toUtf8String(),
              "qyxsound://" + idDigits(kFirstId) + "/.pictures/brass/Horn Section.png");
    EXPECT_EQ(manager->getPicture(String("Brass/Tuba")), nullptr);

    // A second archive with the same keys: the greater version wins, an equal one
    // keeps the first.
    Ref<Content> newer = picturePack(
        "newer.qyxsound", kSecondId, "3",
        {{"brass/Horn Section.png", "d"}, {"keys/.default.png", "e"}, {"keys/.default.timestamp", "1999"}});
    // The second pack was created at "3" and has a time-stamp file only for ".default", with the
    // value "1999".
    ASSERT_TRUE(manager->registerContentArchive(newer.get()));
    // The horn picture has no time-stamp file here, so it takes the creation time "3", which beats
    // the "2" of the first pack.
    EXPECT_EQ(versionOf(*manager, "brass/horn_section_png"), "3");
    Ref<FNPath> replaced(manager->getPicture(String("brass/horn section")));
    EXPECT_EQ(replaced->toUtf8String(),
              "qyxsound://" + idDigits(kSecondId) + "/.pictures/brass/Horn Section.png");
    // Both versions are "1999", the first from a creation time and the second from a time-stamp
    // file. A tie leaves the first archive in place.
    Ref<FNPath> kept(manager->getPicture(String("Keys/.default")));
    EXPECT_EQ(kept->toUtf8String(), "qyxsound://" + idDigits(kFirstId) + "/.pictures/keys/.default.png");
}

TEST_F(ContentPicturesTest, WithoutPicturesOnNothingIsIndexed)
{
    ContentManager::setRegisterContentPictures(false);
    Ref<Content> horns = picturePack("horns.qyxsound", kFirstId, "1", {{"brass/Horn.png", "a"}});
    auto manager = makeManager();
    // The registration itself still succeeds; only the index stays empty.
    ASSERT_TRUE(manager->registerContentArchive(horns.get()));
    EXPECT_TRUE(manager->getContentPictures().entries().empty());
}

} // namespace
} // namespace Quelmarsh::QmMedia
