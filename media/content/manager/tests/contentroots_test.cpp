/*
 * Checks the way from folders to mounted libraries. contentRoots names the places to look in,
 * findContentFolders walks one such place and collects the content folders below it, and
 * mountLibrary turns archive files into available libraries. The search runs on a small real
 * folder tree in which the entries stand for different rules. The packs in the mounting tests
 * share one identity and so compete for one place in the map; the path of the library found there
 * tells which file won.
 */
#include "media/content/manager/tests/startup_testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

// Declaring this overload would hide Testing::textsOf, which the tests below use for a CmArray, if
// the using declaration above did not bring that one into the same scope.
std::vector<std::string> textsOf(const std::vector<IPtr<FNPath>>& paths)
{
    std::vector<std::string> texts;
    for (const IPtr<FNPath>& path : paths)
        texts.push_back(path->toUtf8String());
    return texts;
}

using ContentRootsTest = StartupTest;

TEST_F(ContentRootsTest, RootsFollowTheCommonFlagAndTheSpecialNames)
{
    Ref<ContentManager> manager = makeManager();
    gUseCommonQyxSound = false;
    // With the common folders off and no special names there is nothing to search, which is an
    // empty list and no error.
    EXPECT_TRUE(manager->contentRoots().empty());

    ContentManager::addSpecialApplicationName(u"Movrane");
    ContentManager::addSpecialApplicationName(u"Fenwarp");
    // The support folder is the outer order and the name the inner one: both names below the
    // user's folder, in the order they were added, then both below the machine's.
    EXPECT_EQ(textsOf(manager->contentRoots()),
              (std::vector<std::string>{userSupport() + "/Movrane", userSupport() + "/Fenwarp",
                                        machineSupport() + "/Movrane", machineSupport() + "/Fenwarp"}));

    // The network kind has no folder here; the common folders come first.
    gUseCommonQyxSound = true;
    EXPECT_EQ(textsOf(manager->contentRoots()),
              (std::vector<std::string>{
                  preferences.folder / "App.bundle/Contents", userSupport(), machineSupport(),
                  userSupport() + "/Quelmarsh", machineSupport() + "/Quelmarsh", userSupport() + "/Movrane",
                  userSupport() + "/Fenwarp", machineSupport() + "/Movrane", machineSupport() + "/Fenwarp"}));
}

class FindContentFolders : public ContentRootsTest
{
protected:
    FindContentFolders()
    {
        // The entries cover a content folder inside another, one two levels down, one below User
        // Content and one whose name differs in case.
        for (const char8* relative : {"A/Qyx Sound Library X/Qyx Sound Inner", "B/C/Qyx Sound Z",
                                      "User Content/Qyx Sound Y", "D/qyx sound lower"})
            fs::create_directories(root() + "/" + relative);
        // The name fits but this is a file, so it must not be taken.
        writeFile(root() + "/Qyx Sound File", "not a folder");
        // A walk that followed the link would find Qyx Sound Z a second time, below Link.
        fs::create_directory_symlink(root() + "/B/C", root() + "/Link");
    }
    std::string root() const { return folder / "root"; }

    CmArray found;
};

TEST_F(FindContentFolders, TakesContentFoldersAndSearchesOthersButNeverUserContent)
{
    found.setOwnership(CmContainer::kOwned);
    auto root = nativePath(this->root(), kPathFolder);
    ASSERT_TRUE(ContentManager::findContentFolders(root.get(), found));

    std::vector<std::string> texts = textsOf(found);
    // A directory listing has no fixed order, so the texts are sorted before they are compared.
    std::sort(texts.begin(), texts.end());
    // Qyx Sound Inner is absent because a folder that is taken is not searched any further, and
    // the lower-case name does not match at all.
    EXPECT_EQ(texts, (std::vector<std::string>{this->root() + "/A/Qyx Sound Library X",
                                               this->root() + "/B/C/Qyx Sound Z"}));
}

TEST_F(FindContentFolders, AMissingFolderIsEmptyAndAnUnlistableOneFails)
{
    found.setOwnership(CmContainer::kOwned);
    auto missing = nativePath(folder / "nowhere", kPathFolder);
    // A missing or null folder is a place with nothing in it and counts as success.
    EXPECT_TRUE(ContentManager::findContentFolders(missing.get(), found));
    EXPECT_TRUE(ContentManager::findContentFolders(nullptr, found));
    EXPECT_EQ(found.getCount(), 0);

    // The folder exists but cannot be listed. That has to be told apart from an empty one, since
    // nothing is known about its content.
    UnlistableFolders unlistable({root()});
    auto root = nativePath(this->root(), kPathFolder);
    EXPECT_FALSE(ContentManager::findContentFolders(root.get(), found));
    EXPECT_EQ(found.getCount(), 0);
}

TEST_F(FindContentFolders, ASharingListKeepsOneReferenceOfItsOwn)
{
    // The caller gets the list with a reference of its own and has to release it.
    CmArray* list = ContentManager::newPathList();
    ASSERT_EQ(list->getOwnership(), CmContainer::kShared);
    auto root = nativePath(this->root(), kPathFolder);
    ASSERT_TRUE(ContentManager::findContentFolders(root.get(), *list));
    ASSERT_EQ(list->getCount(), 2);
    // The list's reference is the only one: releasing the list frees the paths
    // (the leak checker watches this).
    list->release();
}

// Mounting into the available libraries.
class MountLibrary : public ContentRootsTest
{
protected:
    MountLibrary() : manager(makeManager()) { files.setOwnership(CmContainer::kOwned); }

    std::string packAt(const std::string& name, const char8* version)
    {
        const std::string path = folder / ("packs/" + name);
        // The identity is the same for every file, so packs differ by path and version only.
        writePack(path, kPackId, version);
        return path;
    }
    void mount(const std::string& path)
    {
        files.removeAll();
        files.add(nativePath(path).release());
        // The false leaves the content filter out, and the null map means that newly mounted
        // contents are not collected.
        manager->mountLibrary(files, manager->getQyxSoundLibraries(), manager->getRestoredLibraries(), false,
                              nullptr);
    }
    std::string availablePath()
    {
        Content* content = manager->getQyxSoundLibraries().find(kPackId);
        // A text that is no path makes an empty map show up as a failed comparison instead of a
        // null access.
        return content ? content->getPath()->toUtf8String() : "(none)";
    }

    Ref<ContentManager> manager;
    CmArray files;
};

TEST_F(MountLibrary, AnEqualVersionReplacesALowerOrUnreadableOneDoesNot)
{
    const std::string two = packAt("two.qyxsound", "2.0");
    mount(two);
    ASSERT_EQ(availablePath(), two);

    struct Case
    {
        const char8* file;
        const char8* version;
        bool replaces;
    };
    // Against the mounted 2.0, version 1.0 is lower and 1.10 counts as unreadable, so both leave
    // it in place. The second 2.0 is equal and takes over.
    for (const Case& step : {Case{"one.qyxsound", "1.0", false}, Case{"other.qyxsound", "1.10", false},
                             Case{"again.qyxsound", "2.0", true}})
    {
        // Read anew in each step, because an earlier step may have changed the winner.
        const std::string before = availablePath();
        const std::string path = packAt(step.file, step.version);
        mount(path);
        EXPECT_EQ(availablePath(), step.replaces ? path : before) << step.version;
        EXPECT_EQ(manager->getQyxSoundLibraries().size(), 1);
    }
}

TEST_F(MountLibrary, LazyMountingReusesAnUnchangedRestoredLibraryWithoutOpeningIt)
{
    gOpenArchivesLazily = true;
    const std::string path = packAt("lib.qyxsound", "2.0");
    Content* restored = restoreLibraryOf(*manager, path);
    ASSERT_NE(restored, nullptr);

    mount(path);
    // The same object, not an equal one: the restored record itself moves into the available
    // libraries.
    EXPECT_EQ(manager->getQyxSoundLibraries().find(kPackId), restored);
    EXPECT_FALSE(restored->isPackOpen());

    // Without the lazy flag, or once the file's time moved, the archive is opened anew.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(10));
    // The lazy flag is still on, so the moved file time alone causes the opening. The version is
    // equal, which is enough to replace the entry of the first mount.
    mount(path);
    Content* mounted = manager->getQyxSoundLibraries().find(kPackId);
    ASSERT_NE(mounted, nullptr);
    EXPECT_NE(mounted, restored);
    EXPECT_TRUE(mounted->isPackOpen());
    // Opening the file anew leaves the restored record in its own map, where it can still be
    // compared with the new one.
    EXPECT_EQ(manager->getRestoredLibraries().find(kPackId), restored);
}

TEST_F(MountLibrary, NewContentsAndTheFilterSeeOnlyOpenedArchives)
{
    RefusingFilter filter;
    filter.refused.insert(kPackDigits);
    gContentFilter = &filter;
    const std::string path = packAt("lib.qyxsound", "2.0");
    files.add(nativePath(path).release());
    // A file that is not there is passed over and does not stop the one before it from being
    // mounted.
    files.add(nativePath(folder / "packs/missing.qyxsound").release());

    ContentMap fresh(true, true);
    // With true the filter is asked. A refused library reaches neither the available libraries nor
    // the map of new ones.
    manager->mountLibrary(files, manager->getQyxSoundLibraries(), manager->getRestoredLibraries(), true,
                          &fresh);
    EXPECT_TRUE(manager->getQyxSoundLibraries().isEmpty());
    EXPECT_TRUE(fresh.isEmpty());

    // The same files pass once the filter is left out, so it was the refusal that kept the library
    // away.
    manager->mountLibrary(files, manager->getQyxSoundLibraries(), manager->getRestoredLibraries(), false,
                          &fresh);
    EXPECT_EQ(idsOf(fresh), std::vector<std::string>{kPackDigits});
    // Both maps hold the one opened record; the file is not opened a second time for the list of
    // new contents.
    EXPECT_EQ(fresh.find(kPackId), manager->getQyxSoundLibraries().find(kPackId));
}

} // namespace
} // namespace Quelmarsh::QmMedia
