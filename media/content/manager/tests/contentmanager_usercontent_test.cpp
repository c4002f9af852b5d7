/*
 * Checks how ContentManager looks after the user content folders and the active one among them.
 * The fixture makes real folders A and B; a test removes one from disk, empties the service slot
 * or turns a flag off, calls the manager, and then compares the folder list, the active location
 * and the calls recorded in service.log. The log is compared as a whole and in order, so an extra,
 * lost or moved call fails the test.
 */
#include "media/content/manager/tests/manager_testsupport.h"
#include "media/content/manager/tests/recordingupdates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;

using UserContentTest = ManagerTest;

// The array holds untyped objects and the cast is unchecked, so pass only lists whose entries are
// FPath.
std::vector<std::string> folderTexts(const CmArray& folders)
{
    std::vector<std::string> texts;
    for (int32 i = 0; i < folders.getCount(); ++i)
        texts.push_back(static_cast<FPath*>(folders.at(i))->toUtf8String());
    return texts;
}

class UserFolders : public UserContentTest
{
protected:
    UserFolders()
    {
        // Both folders exist at first, so a test makes one vanish simply by removing it.
        std::filesystem::create_directories(folder / "A");
        std::filesystem::create_directories(folder / "B");
    }

    // A active, then B: the user content is [A, B].
    void activateAThenAddB(ContentManager& manager)
    {
        auto a = nativePath(folder / "A", kPathFolder);
        manager.setActiveUserLocation(a.get());
        // The list is handed the path together with its reference, whereas the call above is only
        // lent one.
        manager.getQyxSoundUserContent().add(nativePath(folder / "B", kPathFolder).release());
        // Setting the active location already calls the service; clearing leaves the tests with
        // the calls that follow.
        service.log.clear();
    }

    std::string userContentFolder() const { return preferences.folder / "data/User Content"; }
};

TEST_F(UserFolders, AVanishedActiveFolderIsRemovedAndUserContentMadeInItsPlace)
{
    auto manager = makeManager();
    activateAThenAddB(*manager);
    std::filesystem::remove(folder / "A");
    // Dropping vanished folders asks for the service only, not for announcing.
    ContentManager::setUseVarnhold(false);

    // A leaves the list, User Content is made below the support folder, appended behind B and made
    // active: [A, B] becomes [B, User Content].
    EXPECT_TRUE(manager->updateUserContent());

    // The service hears of A's removal although the flag is off, but gets no neverHide or include
    // for the new folder.
    EXPECT_EQ(service.log, (std::vector<std::string>{"remove " + std::string(folder / "A") + " 10"}));
    EXPECT_TRUE(std::filesystem::is_directory(userContentFolder()));
    EXPECT_EQ(folderTexts(manager->getQyxSoundUserContent()),
              (std::vector<std::string>{folder / "B", userContentFolder()}));
    ASSERT_NE(manager->getActiveUserLocation(), nullptr);
    EXPECT_EQ(manager->getActiveUserLocation()->toUtf8String(), userContentFolder());
    // Once it stands, the active folder stays.
    EXPECT_EQ(manager->activeUserLocationPath(), manager->getActiveUserLocation());
    // Asking for the active path again must not append User Content a second time.
    EXPECT_EQ(manager->getQyxSoundUserContent().getCount(), 2);
}

TEST_F(UserFolders, WithoutTheMediaServiceAVanishedFolderStays)
{
    setBackendVarnhold(nullptr);
    auto manager = makeManager();
    activateAThenAddB(*manager);
    std::filesystem::remove(folder / "A");

    // The update still succeeds: A stays listed and active although it is gone from disk, and no
    // folder is made to replace it.
    EXPECT_TRUE(manager->updateUserContent());

    EXPECT_EQ(folderTexts(manager->getQyxSoundUserContent()),
              (std::vector<std::string>{folder / "A", folder / "B"}));
    EXPECT_EQ(manager->getActiveUserLocation()->toUtf8String(), folder / "A");
    EXPECT_FALSE(std::filesystem::exists(userContentFolder()));
}

TEST_F(UserFolders, WithoutAUsableSupportFolderThereIsNoActiveLocation)
{
    // The support folder is a file: "User Content" cannot be made below it.
    std::filesystem::remove_all(preferences.folder / "data");
    writeFile(preferences.folder / "data", "not a folder");
    auto manager = makeManager();

    // With no active folder set and none that can be made, the update reports failure and leaves
    // no path behind that does not exist.
    EXPECT_FALSE(manager->updateUserContent());
    EXPECT_EQ(manager->getActiveUserLocation(), nullptr);
    EXPECT_TRUE(manager->getQyxSoundUserContent().isEmpty());
}

TEST_F(UserFolders, SettingTheActiveLocationAnnouncesItAndWatchesItOnceWatchingIsOn)
{
    std::vector<std::string>& log = service.log;
    // The updates are recorded in the service's own log, which makes the order between both kinds
    // of call visible.
    RecordingUpdates updates(log);
    auto manager = makeManager();
    const std::string a = folder / "A", b = folder / "B";

    manager->setActiveUserLocation(nativePath(a, kPathFolder).get());
    manager->watchUserContentFolders();
    // A second call must not watch the folder again: the log below has one watchPath line for A.
    manager->watchUserContentFolders();
    manager->setActiveUserLocation(nativePath(b, kPathFolder).get());

    // A was set before watching was on, so its watchPath line comes from the watch call, after its
    // deferred update. B is set while watching is on and is watched within the same call, before
    // the update.
    EXPECT_EQ(log, (std::vector<std::string>{"neverHide " + a, "include " + a + " 100000", "deferred 1",
                                             "watchPath " + a, "neverHide " + b, "include " + b + " 100000",
                                             "watchPath " + b, "deferred 1"}));
    // A new active location is added to the list, and the former one stays in it as user content.
    EXPECT_EQ(folderTexts(manager->getQyxSoundUserContent()), (std::vector<std::string>{a, b}));
    EXPECT_EQ(manager->getActiveUserLocation()->toUtf8String(), b);
}

TEST_F(UserFolders, ProtectUserContentKeepsUserAndContentFoldersVisible)
{
    auto manager = makeManager();
    activateAThenAddB(*manager);
    manager->getQyxSoundContentFolders().add(nativePath(folder / "Content", kPathFolder).release());

    EXPECT_TRUE(manager->protectUserContent());
    // The user content comes first in list order, then the content folders.
    EXPECT_EQ(service.log, (std::vector<std::string>{"neverHide " + std::string(folder / "A"),
                                                     "neverHide " + std::string(folder / "B"),
                                                     "neverHide " + std::string(folder / "Content")}));

    service.log.clear();
    ContentManager::setUseVarnhold(false);
    // With the flag off the call still reports success, since there is nothing to announce.
    EXPECT_TRUE(manager->protectUserContent());
    EXPECT_TRUE(service.log.empty());
}

} // namespace
} // namespace Quelmarsh::QmMedia
