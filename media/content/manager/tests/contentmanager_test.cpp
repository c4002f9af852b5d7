/*
 * Checks the basic state of ContentManager: what a newly made manager holds, the views it gives
 * over its locations, the process-wide lists filled by static calls, cloning, and the state file.
 * The tests run on the ManagerTest fixture, which resets the process-wide flags and lists before
 * and after, puts a recording service in the backend's slot and supplies preferences folders of
 * its own. A test may therefore change any of these without undoing it.
 */
#include "media/content/manager/tests/manager_testsupport.h"

#include "cm/cmstring.h"
#include "framework/streams/archives/fattributes.h"
#include "media/content/archives/contentlocation.h"
#include "media/content/manager/icontent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;

using ContentManagerTest = ManagerTest;

TEST_F(ContentManagerTest, MadeByClassNameItTakesTheBackendServiceAndStartsEmpty)
{
    auto manager = makeManager();
    EXPECT_STREQ(manager->isA(), "QmMedia::ContentManager");
    EXPECT_TRUE(manager->isTypeOf("CmObject"));
    EXPECT_EQ(manager->getVarnhold(), &service);
    EXPECT_TRUE(manager->getQyxSoundLibraries().isEmpty());
    EXPECT_EQ(manager->getActiveUserLocation(), nullptr);
    EXPECT_FALSE(manager->isWatchingUserContent());

    setBackendVarnhold(nullptr);
    // An empty slot is a valid start: the manager is still made and reports a null service.
    EXPECT_EQ(makeManager()->getVarnhold(), nullptr);
}

TEST_F(ContentManagerTest, GetContentsGivesAViewPerLocationOfTheType)
{
    auto manager = makeManager();
    auto drums = nativePath(folder / "Drums", kPathFolder);
    CmArray& locations = manager->getApplicationContentLocations();
    locations.add(new ContentLocation(kFactoryContent, String("Presets"), drums.get(), 1));
    locations.add(new ContentLocation(kTmpAddProductContent, String("Drums"), drums.get(), 1));
    // A location without a path still gets a view, so the count below includes it.
    locations.add(new ContentLocation(kTmpAddProductContent, String("Loose"), nullptr, 1));

    // -1 selects locations of every type, and the views come in the order the locations were
    // added.
    auto every = manager->getContents(-1);
    ASSERT_EQ(every.size(), 3u);
    EXPECT_EQ(utf8Of(every[0]->mediaTypeName()), "Presets");
    EXPECT_EQ(every[0]->contentType(), kFactoryContent);
    EXPECT_EQ(every[0]->path()->toUtf8String(), folder / "Drums");
    EXPECT_TRUE(every[0]->hasOwnMediaTypeName());
    EXPECT_FALSE(every[1]->hasOwnMediaTypeName());
    EXPECT_FALSE(every[2]->hasOwnMediaTypeName());

    auto temporary = manager->getContents(kTmpAddProductContent);
    ASSERT_EQ(temporary.size(), 2u);
    EXPECT_EQ(utf8Of(temporary[0]->mediaTypeName()), "Drums");
    EXPECT_EQ(utf8Of(temporary[1]->mediaTypeName()), "Loose");

    // A view keeps its location alive past its removal.
    manager->removeContentLocations(drums.get());
    // Removal goes by path, so both locations at Drums go, whatever their type, and the one
    // without a path is left: 3 - 2 = 1.
    EXPECT_EQ(locations.getCount(), 1);
    EXPECT_EQ(utf8Of(every[0]->mediaTypeName()), "Presets");
}

TEST_F(ContentManagerTest, DroppedLibraryIdsAreParsedFromTheirDigits)
{
    ContentManager::addDroppedLibraryGuid("0a0b0c0d112233445566778899aabbcc");
    // These are 31 digits, one short of the 32 that 16 bytes need.
    ContentManager::addDroppedLibraryGuid("0A0B0C0D112233445566778899AABBC");
    ContentManager::addDroppedLibraryGuid("{0A0B0C0D-1122-3344-5566-778899AABBCC}");
    ContentManager::addDroppedLibraryGuid(nullptr);
    // An id that cannot be parsed is still appended, as an invalid entry, so four calls give four
    // entries. Readers of the list have to expect invalid ids in it.
    ASSERT_EQ(gDroppedLibraryGuids.size(), 4u);
    EXPECT_EQ(idDigits(gDroppedLibraryGuids[0]), "0A0B0C0D112233445566778899AABBCC");
    for (size_t i = 1; i < 4; ++i)
        EXPECT_FALSE(gDroppedLibraryGuids[i].isValid()) << i;
}

TEST_F(ContentManagerTest, SpecialApplicationNamesAreAppendedEvenWhenPresent)
{
    ContentManager::addSpecialApplicationName(u"Movrane");
    ContentManager::addSpecialApplicationName(u"Movrane");
    ASSERT_EQ(gSpecialApplicationNames.getCount(), 2);
    EXPECT_EQ(utf8Of(*static_cast<CmString*>(gSpecialApplicationNames.at(1))), "Movrane");
}

TEST_F(ContentManagerTest, AClonesListsAreItsOwnAndItsContentsShared)
{
    auto manager = makeManager();
    auto a = nativePath(folder / "A", kPathFolder);
    manager->setActiveUserLocation(a.get());
    Ref<Content> content = closedLibrary("a.qyxsound", idOf(1, 1));
    // The manager's map takes over the reference it is given, so this extra one is for the map and
    // the Ref keeps its own.
    content->addRef();
    manager->getQyxSoundLibraries().insert(content.get());

    Ref<ContentManager> copy(manager->clone());
    // One reference each for the test, the manager's map and the copy's map. A count of 2 would
    // mean that the copy borrows its content.
    EXPECT_EQ(content->getRefCount(), 3);
    EXPECT_EQ(copy->getVarnhold(), &service);
    ASSERT_EQ(copy->getQyxSoundUserContent().getCount(), 1);
    // The folder entries are separate objects, while the active location is the same pointer in
    // both managers.
    EXPECT_NE(copy->getQyxSoundUserContent().at(0), manager->getQyxSoundUserContent().at(0));
    EXPECT_EQ(copy->getActiveUserLocation(), manager->getActiveUserLocation());

    copy.reset();
    EXPECT_EQ(content->getRefCount(), 2);
}

// Stores one number, standing for the manager's stored form.
class NumberedManager : public ContentManager
{
public:
    // Neither override calls the base class, so the number is all that gets stored and the whole
    // file text can be compared below.
    bool storeAttributes(FAttributes* attributes) override { return attributes->setInt("Number", number); }
    bool restoreAttributes(FAttributes* attributes) override { return attributes->getInt("Number", number); }

    int64 number = 0;
};

TEST_F(ContentManagerTest, SaveWritesTheStateFileThatRestoreReads)
{
    Ref<NumberedManager> manager(new NumberedManager);
    // Nothing has been saved in this test's preferences folder yet, so there is no state to read.
    EXPECT_FALSE(manager->restore());
    manager->number = 42;
    EXPECT_TRUE(manager->save());
    // The lines end in a lone carriage return, and the root element bears the file's name without
    // its extension.
    EXPECT_EQ(readFile(preferences.prefs("ContentManager.xml")),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<ContentManager>\r   <int name=\"Number\" "
              "value=\"42\"/>\r"
              "</ContentManager>\r");

    // A second manager starts at 0, so 42 can only have come from the file.
    Ref<NumberedManager> restored(new NumberedManager);
    EXPECT_TRUE(restored->restore());
    EXPECT_EQ(restored->number, 42);
}

} // namespace
} // namespace Quelmarsh::QmMedia
