/*
 * Runs the content manager's start-up against real files in temporary folders: collecting packs,
 * checking them through a filter, saving and restoring, updating content folders, rescanning and
 * mounting. Some tests go through the process-wide instance, whose creation performs all steps,
 * while others make a manager of their own and call single steps. Results are read from the
 * manager's maps and from the recording service, which notes what it was told. Since several
 * switches are globals, tests set them before the manager acts.
 */
#include "media/content/manager/tests/recordingupdates.h"
#include "media/content/manager/tests/startup_testsupport.h"

#include "media/content/archives/contentlocation.h"
#include "media/content/manager/icontent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;
using Testing::textsOf;
namespace fs = std::filesystem;

// A second identity beside kPackId, which sorts after it in the maps; lists of both therefore
// expect kPackDigits first.
const FUID kOther = idOf(0x44, 0x04);

// The flags the server sets before the manager exists.
void serverFlags()
{
    gAutoIgnore = gCheckRejectedLibraries = gOpenArchivesLazily = gAcceptAllContentFiles = true;
    gOnlyRegisteredContent = gRegisterContentPictures = false;
}

using StartupSequence = StartupTest;

TEST_F(StartupSequence, AnEmptyMachineLeavesEveryMapEmptyAndImportsNothing)
{
    // Asking for the instance is what triggers the start-up; there is no separate call to start
    // it.
    ContentManager* manager = ContentManager::instance();
    ASSERT_NE(manager, nullptr);
    for (ContentMap* map :
         {&manager->getRestoredLibraries(), &manager->getIgnoredLibraries(), &manager->getRejectedLibraries(),
          &manager->getQyxSoundLibraries(), &manager->getTemporaryLibraries()})
        EXPECT_TRUE(map->isEmpty());
    EXPECT_TRUE(service.imported.empty());
    EXPECT_FALSE(manager->getLibrariesChanged());
    ASSERT_NE(manager->getLogWriter(), nullptr);

    const std::string log = preferences.prefs("varnLog/contentManager.log");
    ASSERT_TRUE(fs::is_regular_file(log));
    // Owner read and write and nothing else, that is mode 0600; the mask leaves out the bits
    // beyond the permissions for owner, group and others.
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // The update steps ran: the user content folder is made and kept visible.
    EXPECT_EQ(service.log, std::vector<std::string>{"neverHide " + userSupport() + "/User Content"});
}

TEST_F(StartupSequence, TheManagerIsMadeAndInitialisedOnceAndStoredBeforeItsSteps)
{
    // The filter asks for the process-wide manager while the check step runs.
    struct AskingFilter : RefusingFilter
    {
        bool accept(Content* content) override
        {
            // This call comes from inside the outer instance() call. It only returns the same
            // manager if the pointer is stored before the steps run; otherwise a second manager
            // would be made here.
            seen = ContentManager::instance();
            return RefusingFilter::accept(content);
        }
        ContentManager* seen = nullptr;
    } filter;
    gContentFilter = &filter;
    // Without a pack there would be nothing to check, the filter would not be called and seen
    // would stay null.
    writePack(userSupport() + "/lib.qyxsound", kPackId, "1.0");

    ContentManager* first = ContentManager::instance();
    EXPECT_EQ(filter.seen, first);
    // The count is taken before asking again, so an equal count afterwards shows that the second
    // call repeated no step.
    const size_t calls = service.log.size();
    EXPECT_EQ(ContentManager::instance(), first);
    EXPECT_EQ(service.log.size(), calls);
    EXPECT_EQ(service.imported.size(), 1u);
    // One log file: a second initialisation would have opened "contentManager-01.log".
    EXPECT_EQ(std::distance(fs::directory_iterator(preferences.prefs("varnLog")), fs::directory_iterator()),
              1);
}

TEST_F(StartupSequence, AnUnchangedSecondRunReusesTheSavedLibrariesWithoutOpeningThem)
{
    // Opening lazily is among these flags, and the later check that the pack is still closed
    // depends on it.
    serverFlags();
    const std::string pack = userSupport() + "/Qyx Sound Lib/lib.qyxsound";
    writePack(pack, kPackId, "1.0");

    ContentManager* first = ContentManager::instance();
    EXPECT_EQ(idsOf(first->getQyxSoundLibraries()), std::vector<std::string>{kPackDigits});
    EXPECT_TRUE(first->getLibrariesChanged());
    EXPECT_EQ(textsOf(first->getQyxSoundContentFolders()),
              std::vector<std::string>{userSupport() + "/Qyx Sound Lib"});
    ASSERT_EQ(service.imported.size(), 1u);
    EXPECT_EQ(service.imported[0].path, pack);
    ASSERT_TRUE(first->save());
    // Releasing after the save makes the next instance() call build a new manager from the stored
    // state. The recorder is cleared as well, so that what follows describes the second run alone.
    ContentManager::releaseInstance(false);
    service.log.clear();
    service.imported.clear();

    ContentManager* second = ContentManager::instance();
    Content* available = second->getQyxSoundLibraries().find(kPackId);
    ASSERT_NE(available, nullptr);
    // The same object sits in both maps: the restored library itself was made available, not a new
    // one read from the pack.
    EXPECT_EQ(second->getRestoredLibraries().find(kPackId), available);
    EXPECT_FALSE(available->isPackOpen());
    EXPECT_FALSE(second->getLibrariesChanged());
    EXPECT_TRUE(second->getIgnoredLibraries().isEmpty());
    // The library is still announced to the media service in the second run, but with the lowest
    // flag bit clear.
    ASSERT_EQ(service.imported.size(), 1u);
    EXPECT_EQ(service.imported[0].flags & 1u, 0u);
    // The content folder is known already: nothing is included again.
    for (const std::string& line : service.log)
        EXPECT_EQ(line.rfind("include ", 0), std::string::npos) << line;
}

class ContentFolders : public StartupTest
{
protected:
    ContentFolders() : manager(makeManager())
    {
        // Four folders exist on disk, but the manager is told of only two. The old one lies
        // outside both support folders, so a search cannot find it again; the one under "User
        // Content" must not turn up in any list.
        for (const std::string& made :
             {old(), kept(), fresh(), userSupport() + "/User Content/Qyx Sound Hidden"})
            fs::create_directories(made);
        manager->getQyxSoundContentFolders().add(nativePath(old(), kPathFolder).release());
        manager->getQyxSoundContentFolders().add(nativePath(kept(), kPathFolder).release());
    }

    std::string old() const { return folder / "elsewhere/Qyx Sound Old"; }
    std::string kept() const { return machineSupport() + "/Quelmarsh/Qyx Sound Kept"; }
    std::string fresh() const { return userSupport() + "/Sets/Qyx Sound New"; }

    Ref<ContentManager> manager;
};

TEST_F(ContentFolders, AFolderNoLongerFoundIsRemovedAndANewOneShownThenIncluded)
{
    // The order counts: the vanished folder is removed first, and a new one is made visible before
    // it is included. The new folder lies one level down in "Sets", so the search has to descend.
    ASSERT_TRUE(manager->updateContentFolders());
    EXPECT_EQ(service.log, (std::vector<std::string>{"remove " + old() + " 10", "neverHide " + fresh(),
                                                     "include " + fresh() + " 000100"}));
    EXPECT_EQ(textsOf(manager->getQyxSoundContentFolders()), (std::vector<std::string>{kept(), fresh()}));

    // Settled: a second update tells the media service nothing.
    service.log.clear();
    ASSERT_TRUE(manager->updateContentFolders());
    EXPECT_TRUE(service.log.empty());
}

TEST_F(ContentFolders, AnUnlistableMainRootChangesNothingButASpecialOneIsPassedOver)
{
    ContentManager::addSpecialApplicationName(u"Movrane");
    fs::create_directories(userSupport() + "/Movrane/Qyx Sound M");
    {
        // A main root that cannot be listed says nothing about what it holds. Going on would make
        // the kept folder look deleted, so the update gives up and reports false with the list
        // untouched.
        UnlistableFolders unlistable({machineSupport() + "/Quelmarsh"});
        EXPECT_FALSE(manager->updateContentFolders());
        EXPECT_TRUE(service.log.empty());
        EXPECT_EQ(textsOf(manager->getQyxSoundContentFolders()), (std::vector<std::string>{old(), kept()}));
    }
    // The block above has ended, so the main root can be listed again and only the special
    // application's machine folder fails. It may be missing from the result without stopping the
    // update: the old folder goes and both new ones arrive.
    UnlistableFolders unlistable({machineSupport() + "/Movrane"});
    fs::create_directories(machineSupport() + "/Movrane");
    ASSERT_TRUE(manager->updateContentFolders());
    EXPECT_EQ(textsOf(manager->getQyxSoundContentFolders()),
              (std::vector<std::string>{kept(), fresh(), userSupport() + "/Movrane/Qyx Sound M"}));
}

TEST_F(StartupSequence, ARejectedLibraryStaysRejectedAfterALaterCheckAcceptsIt)
{
    Ref<ContentManager> manager = makeManager();
    RefusingFilter filter;
    filter.refused.insert(kPackDigits);
    gContentFilter = &filter;
    writePack(userSupport() + "/lib.qyxsound", kPackId, "1.0");
    writePack(userSupport() + "/other.qyxsound", kOther, "1.0");

    // The check works on what was collected just before, so the two steps are called in this order
    // in both rounds.
    manager->collectContents();
    manager->checkContents(false);
    EXPECT_EQ(idsOf(manager->getQyxSoundLibraries()), std::vector<std::string>{idDigits(kOther)});
    EXPECT_EQ(idsOf(manager->getRejectedLibraries()), std::vector<std::string>{kPackDigits});

    filter.refused.clear();
    manager->collectContents();
    manager->checkContents(true);
    // Both libraries are now available, yet the first one also keeps its entry among the rejected:
    // acceptance adds to one map and does not clear the other.
    EXPECT_EQ(manager->getQyxSoundLibraries().size(), 2);
    EXPECT_EQ(idsOf(manager->getRejectedLibraries()), std::vector<std::string>{kPackDigits});
}

TEST_F(StartupSequence, ARescanRestoresAutoIgnoreAndNotifiesOnlyWhenLibrariesWereAdded)
{
    Ref<ContentManager> manager = makeManager();
    struct AutoIgnoreProbe : RefusingFilter
    {
        bool accept(Content* content) override
        {
            // Notes the global as it stands during the check, since after the rescan the value has
            // already been put back.
            seen.push_back(gAutoIgnore);
            return RefusingFilter::accept(content);
        }
        std::vector<bool> seen;
    } probe;
    gContentFilter = &probe;
    std::vector<std::string> messages;
    RecordingUpdates updates(messages);
    writePack(userSupport() + "/lib.qyxsound", kPackId, "1.0");

    EXPECT_TRUE(manager->rescanLibraries());
    EXPECT_EQ(messages, std::vector<std::string>{"changed 1"});
    // The probe saw true while the flag is false again here, so the rescan switches it on for its
    // own duration only.
    EXPECT_FALSE(gAutoIgnore);
    EXPECT_EQ(probe.seen, std::vector<bool>{true});

    // Nothing changed on disk, so the result is false and no further message is sent.
    EXPECT_FALSE(manager->rescanLibraries());
    EXPECT_EQ(messages.size(), 1u);

    writePack(userSupport() + "/other.qyxsound", kOther, "1.0");
    // Starting from true tells restoring the earlier value apart from simply setting false at the
    // end.
    gAutoIgnore = true;
    EXPECT_TRUE(manager->rescanLibrariesWithProgress(nullptr));
    // This variant reports the added library through its result alone; the message count stays at
    // one.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(gAutoIgnore);
}

TEST_F(StartupSequence, MountingAFolderFollowsItsArchivesAsTemporaryContent)
{
    gOnlyRegisteredContent = false;
    Ref<ContentManager> manager = makeManager();
    const std::string sets = folder / "sets";
    writePack(sets + "/a.qyxsound", kPackId, "1.0");
    writePack(sets + "/b.qyxsound", kOther, "1.0");
    CmArray libraries;
    // The array has to own its elements: mountFolder refuses one that does not, as the end of this
    // test shows.
    libraries.setOwnership(CmContainer::kOwned);
    auto setsFolder = nativePath(sets, kPathFolder);

    ASSERT_TRUE(manager->mountFolder(&libraries, setsFolder.get(), 2));
    EXPECT_EQ(libraries.getCount(), 2);
    EXPECT_EQ(idsOf(manager->getTemporaryLibraries()),
              (std::vector<std::string>{kPackDigits, idDigits(kOther)}));
    EXPECT_EQ(manager->getContents(kTmpAddProductContent).size(), 2u);
    EXPECT_EQ(service.imported.size(), 2u);

    fs::remove(sets + "/b.qyxsound");
    service.log.clear();
    ASSERT_TRUE(manager->mountFolder(&libraries, setsFolder.get(), 2));
    // The list is filled anew and not appended to: two entries before, one now. The assertion also
    // guards the access to element 0 below.
    ASSERT_EQ(libraries.getCount(), 1);
    EXPECT_EQ(idDigits(static_cast<Content*>(libraries.at(0))->getUID()), kPackDigits);
    EXPECT_EQ(idsOf(manager->getTemporaryLibraries()), std::vector<std::string>{kPackDigits});
    // The library whose file is gone leaves the temporary map, and the media service is told to
    // exclude it by its URI.
    EXPECT_NE(
        std::find(service.log.begin(), service.log.end(), "exclude qyxsound://" + idDigits(kOther) + " 11"),
        service.log.end());

    CmArray borrowing;
    // An array without ownership is refused, and so is a missing one.
    EXPECT_FALSE(manager->mountFolder(&borrowing, setsFolder.get(), 0));
    EXPECT_FALSE(manager->mountFolder(nullptr, setsFolder.get(), 0));
}

TEST_F(StartupSequence, LibraryUrisFollowTheContainer)
{
    CmArray libraries;
    libraries.setOwnership(CmContainer::kOwned);
    // These paths need not exist, as the libraries are closed. The second identity comes first on
    // purpose: the URIs must follow the container's order, not the order of identities. The file
    // extension decides the scheme, .qyxsound giving "qyxsound" and .zrb giving "archive".
    libraries.add(ManagerTest::closedLibrary("/x/b.qyxsound", kOther).release());
    libraries.add(ManagerTest::closedLibrary("/x/a.zrb", kPackId).release());
    const std::vector<Core::URI> uris = ContentManager::libraryUris(libraries);
    ASSERT_EQ(uris.size(), 2u);
    // The toolkit keeps an archive's key as the query item "archive".
    EXPECT_EQ(uris[0].toString(), "qyxsound:/?archive=" + idDigits(kOther));
    EXPECT_EQ(uris[1].toString(), std::string("archive:/?archive=") + kPackDigits);
}

} // namespace
} // namespace Quelmarsh::QmMedia
