/*
 * Checks what a content manager keeps when it is stored and restored, first through an in-memory
 * attribute list and then through its state file. A test fills one manager through its accessors,
 * stores it, and restores the result into a second manager, so that nothing but the stored form
 * links the two. The list lends its objects instead of copying them, which is why pointers and
 * reference counts can be compared exactly. The last tests cover the class-name queries and the
 * text dump, whose expected output is compared character by character.
 */
#include "media/content/manager/tests/manager_testsupport.h"

#include "cm/cmstring.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/fmemorystream.h"
#include "media/content/archives/contentlocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;

using Testing::kFirstId;
using Testing::kSecondId;

using ManagerPersistenceTest = ManagerTest;

// A failed store is reported here but does not stop the caller, which still gets the list with
// whatever was written. Tests that need an exact result compare the keys or counts afterwards.
Ref<FAttributes> storedForm(ContentManager& manager)
{
    Ref<FAttributes> attributes(new FAttributes);
    EXPECT_TRUE(manager.storeAttributes(attributes.get()));
    return attributes;
}

// The names of the list's entries, in order.
std::vector<std::string> keysOf(const FAttributes& attributes)
{
    std::vector<std::string> keys;
    // The cast is needed because nameAt is called on a list taken by const reference. The order is
    // kept so that callers can check the order of writing as well as the set of keys.
    for (int32 i = 0; i < attributes.count(); ++i)
        keys.push_back(const_cast<FAttributes&>(attributes).nameAt(i));
    return keys;
}

// The cast is unchecked, so pass only arrays whose elements are all FPath objects. Folder paths
// come out without a trailing slash, as in "/user/one".
std::vector<std::string> pathsOf(const CmArray& paths)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < paths.getCount(); ++i)
        texts.push_back(static_cast<FPath*>(paths.at(i))->toUtf8String());
    return texts;
}

// Puts the content into the map with a reference of the map's own.
void give(ContentMap& map, Content* content)
{
    // A map that does not retain on insert takes over the reference added here. Without it, the
    // caller's Ref and the map would both release the same one.
    if (!map.retainsOnInsert()) content->addRef();
    // When insert refuses the content, the reference added above has no owner and must be released
    // again. A retaining map needs neither step.
    if (!map.insert(content) && !map.retainsOnInsert()) content->release();
}

// The result carries one reference that belongs to the caller. Tests either put it into a Ref,
// which adopts it without adding another, or pass it straight to an array's add.
FNPath* newFolder(const char* text)
{
    return FNPath::newFolderFromUtf8(text);
}

TEST_F(ManagerPersistenceTest, StoresTheThreeLibraryMapsInOneListAndRestoresEachOnce)
{
    auto manager = makeManager();
    Ref<Content> both = closedLibrary("/libs/both.qyxsound", kFirstId);
    Ref<Content> rejected = closedLibrary("/libs/rejected.qyxsound", kSecondId);
    // The same library goes into two maps on purpose, so the stored list holds it twice and
    // restoring has a duplicate to drop.
    give(manager->getQyxSoundLibraries(), both.get());
    give(manager->getIgnoredLibraries(), both.get());
    give(manager->getRejectedLibraries(), rejected.get());
    manager->getQyxSoundUserContent().add(newFolder("/user/one"));
    manager->getQyxSoundContentFolders().add(newFolder("/content/one"));
    manager->getExternalQyxSoundArchives().add(FNPath::newFromUtf8("/external/x.qyxsound"));
    CmArray& locations = manager->getApplicationContentLocations();
    Ref<FNPath> located(newFolder("/located"));
    // Of these two locations just the kTmpAddProductContent one is expected in the stored list;
    // the kTmpFactoryContent one is left out.
    locations.add(new ContentLocation(kTmpFactoryContent, String("Factory"), located.get(), 1));
    locations.add(new ContentLocation(kTmpAddProductContent, String("Added"), located.get(), 2));

    Ref<FAttributes> stored = storedForm(*manager);
    // Comparing the whole vector fixes the order of writing. It also shows that the ignored and
    // rejected maps get no key of their own: their libraries share "Qyx Sound Libraries".
    EXPECT_EQ(keysOf(*stored), (std::vector<std::string>{"Qyx Sound Libraries", "Qyx Sound User Content",
                                                         "Qyx Sound Content Folders", "ContentLocation",
                                                         "External Qyx Sound Archives"}))
        << "no active location, no \"Active User Content\"";
    // Three entries for two libraries: "both" from the available map and again from the ignored
    // map, and "rejected" once.
    EXPECT_EQ(stored->listCount("Qyx Sound Libraries"), 3u);
    ASSERT_EQ(stored->listCount("ContentLocation"), 1u);
    // Reading the single element here does not use it up: the restore below still finds it and
    // expects one restored location.
    Ref<CmObject> location(stored->getNextListObject("ContentLocation"));
    EXPECT_EQ(static_cast<ContentLocation*>(location.get())->getContentType(), kTmpAddProductContent);

    auto restored = makeManager();
    EXPECT_TRUE(restored->restoreAttributes(stored.get()));
    ContentMap& libraries = restored->getRestoredLibraries();
    // Three stored entries become two, because the second entry with kFirstId finds that id
    // already in the map.
    ASSERT_EQ(libraries.size(), 2);
    EXPECT_EQ(libraries.find(kFirstId), both.get()) << "the list lends the stored objects";
    // The four are the test's Ref, the two maps of the first manager and the restored map of the
    // second. The attribute list adds none, and a leaked duplicate would make it five.
    EXPECT_EQ(both->getRefCount(), 4) << "the second copy's reference was given back";
    EXPECT_EQ(pathsOf(restored->getQyxSoundUserContent()), std::vector<std::string>{"/user/one"});
    EXPECT_EQ(pathsOf(restored->getQyxSoundContentFolders()), std::vector<std::string>{"/content/one"});
    EXPECT_EQ(pathsOf(restored->getExternalQyxSoundArchives()),
              std::vector<std::string>{"/external/x.qyxsound"});
    // Restored locations and libraries go into the restored containers. The application locations
    // and the available libraries of the new manager stay empty, as the checks below show.
    ASSERT_EQ(restored->getRestoredContentLocations().getCount(), 1);
    EXPECT_TRUE(restored->getApplicationContentLocations().isEmpty());
    EXPECT_EQ(restored->getActiveUserLocation(), nullptr);
    EXPECT_TRUE(restored->getQyxSoundLibraries().isEmpty());
}

// Both managers start with content, so replacing and appending can be told apart: a replaced
// container loses its "old" entry, an appended one keeps it in front of the new one.
TEST_F(ManagerPersistenceTest, RestoringReplacesLibrariesAndUserContentAndAppendsTheRest)
{
    auto source = makeManager();
    Ref<Content> incoming = closedLibrary("/libs/new.qyxsound", kSecondId);
    give(source->getQyxSoundLibraries(), incoming.get());
    source->getQyxSoundUserContent().add(newFolder("/user/new"));
    source->getQyxSoundContentFolders().add(newFolder("/content/new"));
    Ref<FNPath> active(newFolder("/user/new"));
    source->setActiveUserLocation(active.get());
    Ref<FAttributes> stored = storedForm(*source);
    EXPECT_TRUE(stored->contains("Active User Content"));

    auto manager = makeManager();
    Ref<Content> old = closedLibrary("/libs/old.qyxsound", kFirstId);
    // The old library goes into the restored map, since that is the one restoreAttributes
    // replaces.
    give(manager->getRestoredLibraries(), old.get());
    manager->getQyxSoundUserContent().add(newFolder("/user/old"));
    manager->getQyxSoundContentFolders().add(newFolder("/content/old"));
    manager->getExternalQyxSoundArchives().add(FNPath::newFromUtf8("/external/old.qyxsound"));

    EXPECT_TRUE(manager->restoreAttributes(stored.get()));
    EXPECT_EQ(manager->getRestoredLibraries().size(), 1);
    EXPECT_EQ(manager->getRestoredLibraries().find(kSecondId), incoming.get());
    // The count was 2 while the map held the library; the remaining one is the test's own Ref.
    EXPECT_EQ(old->getRefCount(), 1) << "the replaced library was let go";
    // The old folder is gone. "/user/new" appears twice because the active location, set to the
    // same path, brings a second entry besides the one added by hand, and equal paths are not
    // merged.
    EXPECT_EQ(pathsOf(manager->getQyxSoundUserContent()),
              (std::vector<std::string>{"/user/new", "/user/new"}));
    EXPECT_EQ(pathsOf(manager->getQyxSoundContentFolders()),
              (std::vector<std::string>{"/content/old", "/content/new"}));
    // The source had no external archives, so its list has no such key, and the existing entry
    // stays because this container is appended to.
    EXPECT_EQ(pathsOf(manager->getExternalQyxSoundArchives()),
              std::vector<std::string>{"/external/old.qyxsound"});
    ASSERT_NE(manager->getActiveUserLocation(), nullptr);
    EXPECT_EQ(manager->getActiveUserLocation()->toUtf8String(), "/user/new");

    // A list without the key clears the active location.
    Ref<FAttributes> empty(new FAttributes);
    // A list without any known key is still a successful restore. It empties the containers that
    // are replaced, not only the active location.
    EXPECT_TRUE(manager->restoreAttributes(empty.get()));
    EXPECT_EQ(manager->getActiveUserLocation(), nullptr);
    EXPECT_TRUE(manager->getRestoredLibraries().isEmpty());
    EXPECT_TRUE(manager->getQyxSoundUserContent().isEmpty());
}

TEST_F(ManagerPersistenceTest, TheOlderKeysAreReadIntoTheSameListsAndNeverWritten)
{
    Ref<FAttributes> older(new FAttributes);
    Ref<Content> library = closedLibrary("/libs/older.qyxsound", kFirstId);
    Ref<FNPath> user(newFolder("/user/older"));
    Ref<FNPath> content(newFolder("/content/older"));
    // Added with false, the objects get no lasting reference from the list, so the Refs above must
    // keep them alive while it is read.
    older->addToObjectList("Vexmere Libraries", library.get(), false);
    older->addToObjectList("Vexmere User Content", user.get(), false);
    older->addToObjectList("Vexmere Content Folders", content.get(), false);

    auto manager = makeManager();
    EXPECT_TRUE(manager->restoreAttributes(older.get()));
    EXPECT_EQ(manager->getRestoredLibraries().find(kFirstId), library.get());
    EXPECT_EQ(pathsOf(manager->getQyxSoundUserContent()), std::vector<std::string>{"/user/older"});
    EXPECT_EQ(pathsOf(manager->getQyxSoundContentFolders()), std::vector<std::string>{"/content/older"});

    // Storing again writes the newer names for both folder lists. No library key appears, because
    // the library sits in the restored map and that map is not stored.
    EXPECT_EQ(keysOf(*storedForm(*manager)),
              (std::vector<std::string>{"Qyx Sound User Content", "Qyx Sound Content Folders"}));
}

// A valid path behind the foreign element must not be picked up: reading stops there instead of
// skipping it, and the restore still returns true.
TEST_F(ManagerPersistenceTest, AListEndsAtItsFirstElementOfAnotherClass)
{
    Ref<FAttributes> attributes(new FAttributes);
    Ref<FNPath> first(newFolder("/user/first"));
    Ref<CmString> stranger(new CmString("not a path"));
    Ref<FNPath> third(newFolder("/user/third"));
    // The element type has to be spelled out, as the three pointers have different types and a
    // plain braced list could not deduce a common one.
    for (CmObject* element : std::initializer_list<CmObject*>{first.get(), stranger.get(), third.get()})
        attributes->addToObjectList("Qyx Sound User Content", element, false);

    auto manager = makeManager();
    EXPECT_TRUE(manager->restoreAttributes(attributes.get()));
    EXPECT_EQ(pathsOf(manager->getQyxSoundUserContent()), std::vector<std::string>{"/user/first"});
    // The path behind the foreign element ends with the test's reference alone, so the restore
    // leaves none behind on it.
    EXPECT_EQ(third->getRefCount(), 1);

    // The list reads from its start again.
    auto again = makeManager();
    // Had the first restore left the read position behind the string, this manager would get
    // "/user/third" instead.
    EXPECT_TRUE(again->restoreAttributes(attributes.get()));
    EXPECT_EQ(pathsOf(again->getQyxSoundUserContent()), std::vector<std::string>{"/user/first"});
}

TEST_F(ManagerPersistenceTest, SavedLibrariesComeBackAsRestoredOnesThroughTheStateFile)
{
    Ref<Content> library = packedLibrary("saved.qyxsound", kFirstId, {});
    auto manager = makeManager();
    give(manager->getQyxSoundLibraries(), library.get());
    manager->getQyxSoundContentFolders().add(FNPath::newFolderFromUtf8(folder.path));
    // An assertion, since the second manager reads back what this call writes.
    ASSERT_TRUE(manager->save());
    EXPECT_TRUE(std::filesystem::exists(preferences.prefs("ContentManager.xml")));

    auto restored = makeManager();
    ASSERT_TRUE(restored->restore());
    ContentMap& libraries = restored->getRestoredLibraries();
    ASSERT_EQ(libraries.size(), 1);
    Content* copy = libraries.find(kFirstId);
    ASSERT_NE(copy, nullptr);
    // Unlike the in-memory list, the file cannot lend the object, so the restored library is a new
    // one with the same id, path and name.
    EXPECT_NE(copy, library.get());
    EXPECT_EQ(copy->getPath()->toUtf8String(), folder / "saved.qyxsound");
    EXPECT_EQ(utf8Of(copy->get(ArchiveInfo::kLongName)), "Library");
    EXPECT_EQ(pathsOf(restored->getQyxSoundContentFolders()), std::vector<std::string>{folder.path});
    EXPECT_TRUE(restored->getQyxSoundLibraries().isEmpty());
}

// isA matches just the class's own qualified name. A base class is found through isTypeOf, and
// only when its second argument asks for the bases too.
TEST_F(ManagerPersistenceTest, TheClassAnswersItsNameAndTheNamesOfItsBases)
{
    auto manager = makeManager();
    EXPECT_TRUE(manager->isA("QmMedia::ContentManager"));
    EXPECT_FALSE(manager->isA("CmObject"));
    EXPECT_TRUE(manager->isTypeOf("FObject", true));
    EXPECT_FALSE(manager->isTypeOf("FObject", false));
    EXPECT_EQ(manager->notify(nullptr), 0);
}

// The string is built with an explicit length, so the stream's data need not end in a zero.
std::string dumpOf(const ContentManager& manager)
{
    Ref<FMemoryStream> stream(new FMemoryStream);
    manager.dumpApplicationFeatures(*stream);
    return std::string(reinterpret_cast<const char*>(stream->getData()), size_t(stream->getSize()));
}

// The text is compared as a whole, so a change to any label, blank line or indent in the dump must
// be repeated here.
TEST_F(ManagerPersistenceTest, TheDumpListsFlagsAndListsLineByLine)
{
    // The names are static and shared by all managers. The expected text lists this one alone, so
    // none may be left over from elsewhere when the test starts.
    ContentManager::addSpecialApplicationName(u"Movrane");
    auto manager = makeManager();
    Ref<Content> restored = closedLibrary("/libs/restored.qyxsound", kFirstId);
    Ref<Content> available = closedLibrary("/libs/available.qyxsound", kSecondId);
    Ref<Content> rejected = closedLibrary("/libs/rejected.qyxsound", idOf(0x33, 0x03));
    give(manager->getRestoredLibraries(), restored.get());
    // One library in two maps is printed in both sections. The rejected library and the external
    // archive added below have no section in the dump.
    give(manager->getIgnoredLibraries(), restored.get());
    give(manager->getQyxSoundLibraries(), available.get());
    give(manager->getRejectedLibraries(), rejected.get());
    manager->getExternalQyxSoundArchives().add(FNPath::newFromUtf8("/external/x.qyxsound"));
    manager->getQyxSoundUserContent().add(newFolder("/user/one"));
    manager->getQyxSoundContentFolders().add(newFolder("/content/one"));
    manager->getQyxSoundContentFolders().add(newFolder("/content/two"));
    Ref<FNPath> presets(newFolder("/presets"));
    manager->getRestoredContentLocations().add(
        new ContentLocation(kFactoryContent, String("P"), presets.get(), 1));
    // A location without a path gets no line, here and in the application list below.
    manager->getRestoredContentLocations().add(new ContentLocation(kFactoryContent, String("N"), nullptr, 1));
    CmArray& locations = manager->getApplicationContentLocations();
    locations.add(new ContentLocation(kFactoryContent, String("Qyx3 Presets"), presets.get(), 3));
    // Type 7 has no printed name, so the dump shows empty brackets for it while media type and
    // version still appear.
    locations.add(new ContentLocation(7, String("Odd"), presets.get(), 12));
    locations.add(new ContentLocation(kUserContent, String("Pathless"), nullptr, 1));

    const std::string separator = "----------------------------------\n";
    // Restored locations print their path alone; application locations add media type, content
    // type and version, separated by tabs.
    EXPECT_EQ(dumpOf(*manager),
              "Application Features:\n" + separator +
                  "(1) gSpecialApplicationNames:\n"
                  "    Movrane\n"
                  "(2) gUseVarnhold:true\n"
                  "(3) gUseCommonQyxSound:true\n"
                  "(4) gAllowLibraryRemove:true\n"
                  "(5) gDontAskTwice:false\n"
                  "(6) gAutoRelocate:false\n"
                  "(7) gAutoIgnore:false\n"
                  "(8) gAutoInitLibraries:true\n"
                  "\nrestoredLibraries:\n" +
                  separator + "    /libs/restored.qyxsound\n" + "\nignoredLibraries:\n" + separator +
                  "    /libs/restored.qyxsound\n" + "\nqyxSoundLibraries:\n" + separator +
                  "    /libs/available.qyxsound\n" + "\nqyxSoundUserContent:\n" + separator +
                  "    /user/one\n" + "\nqyxSoundContentFolders:\n" + separator +
                  "    /content/one\n    /content/two\n" + "\nrestoredContentLocations:\n" + separator +
                  "    /presets\n" + "\napplicationContentLocations:\n" + separator +
                  "    /presets\t[MediaType = Qyx3 Presets]\t[Factory]\t[Version: 3]\n"
                  "    /presets\t[MediaType = Odd]\t[]\t[Version: 12]\n");

    // This flag is static as well, so the manager made earlier reports the new value without being
    // told.
    ContentManager::setDontAskTwice(true);
    EXPECT_TRUE(ContentManager::getDontAskTwice());
    Ref<FNPath> active(newFolder("/user/active"));
    manager->setActiveUserLocation(active.get());
    const std::string withActive = dumpOf(*manager);
    EXPECT_NE(withActive.find("(5) gDontAskTwice:true\n"), std::string::npos);
    // The active location has a section only while one is set, placed between the content folders
    // and the restored locations. The full dump above therefore goes straight from one to the
    // other.
    EXPECT_NE(withActive.find("    /content/two\n\nactiveUserLocation:\n" + separator +
                              "    /user/active\n\nrestoredContentLocations:\n"),
              std::string::npos);
}

} // namespace
} // namespace Quelmarsh::QmMedia
