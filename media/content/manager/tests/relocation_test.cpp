/*
 * Exercises what happens when a restored library's file has moved: the manager opens a candidate
 * archive, compares identities, puts a link to it in the support folder and swaps the new library
 * in for the missing one. The fixture prepares both sides of that state, the manager's maps and
 * the links on disk, and each test then compares both. A refused relocation must leave maps, links
 * and messages as they were.
 */
#include "media/content/manager/tests/recordingupdates.h"
#include "media/content/manager/tests/startup_testsupport.h"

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
namespace fs = std::filesystem;

// A library restored from "old/Old.qyxsound", whose file is gone, and links in the
// user's support folder: two that lead to the old file and one of a similar name
// that leads elsewhere.
class Relocation : public StartupTest
{
protected:
    Relocation() : manager(makeManager()), updates(messages)
    {
        missing = closedLibrary(oldFile().c_str(), kPackId);
        // Each map takes over one reference on insert, so one is added per map and the fixture's
        // own Ref keeps the library alive after relocation has emptied both.
        missing->addRef();
        manager->getRestoredLibraries().insert(missing.get());
        missing->addRef();
        manager->getIgnoredLibraries().insert(missing.get());
        fs::create_directories(userSupport());
        // The old file is never written, so this link and "Renamed" dangle from the start;
        // creating a symlink does not need its target.
        fs::create_symlink(oldFile(), userSupport() + "/Old.qyxsound");
        fs::create_symlink(oldFile(), userSupport() + "/Renamed");
        fs::create_symlink(folder / "elsewhere.qyxsound", userSupport() + "/Old.qyxsound.bak");
    }

    std::string oldFile() const { return folder / "old/Old.qyxsound"; }
    std::vector<std::string> supportEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(userSupport()))
            names.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so the names are sorted to compare with fixed
        // lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    Ref<ContentManager> manager;
    Ref<Content> missing;
    std::vector<std::string> messages;
    // Declared after messages, which it is constructed with and writes to; members are built in
    // declaration order and destroyed in reverse.
    RecordingUpdates updates;
};

TEST_F(Relocation, TheCandidateIsLinkedAndTakesTheMissingLibrarysPlace)
{
    const std::string moved = folder / "new/New.qyxsound";
    // The same identity as the missing library makes this archive a valid candidate, although both
    // folder and file name differ.
    writePack(moved, kPackId, "1.0");
    auto candidate = nativePath(moved);

    Content* taken = manager->relocateLibrary(candidate.get(), missing.get());
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(manager->getQyxSoundLibraries().find(kPackId), taken);
    EXPECT_TRUE(manager->getRestoredLibraries().isEmpty());
    EXPECT_TRUE(manager->getIgnoredLibraries().isEmpty());
    EXPECT_EQ(messages, std::vector<std::string>{"changed 1"});

    // The links to the old file went, whatever their names; the look-alike stays.
    EXPECT_EQ(supportEntries(), (std::vector<std::string>{"New.qyxsound", "Old.qyxsound.bak"}));
    // The new link is named after the candidate's file, not after the library it replaces.
    EXPECT_EQ(fs::read_symlink(userSupport() + "/New.qyxsound"), moved);
    EXPECT_EQ(fs::read_symlink(userSupport() + "/Old.qyxsound.bak"), folder / "elsewhere.qyxsound");
}

TEST_F(Relocation, AnotherArchiveOrNoPlaceForTheLinkChangesNothing)
{
    const std::string other = folder / "new/Other.qyxsound";
    // This archive can be read but carries another identity, so it cannot stand in for the missing
    // library.
    writePack(other, idOf(0x55, 0x05), "1.0");
    auto candidate = nativePath(other);
    EXPECT_EQ(manager->relocateLibrary(candidate.get(), missing.get()), nullptr);

    auto unreadable = nativePath(folder / "new/none.qyxsound");
    EXPECT_EQ(manager->relocateLibrary(unreadable.get(), missing.get()), nullptr);

    // Without the common folders the link needs a special application's folder.
    gUseCommonQyxSound = false;
    const std::string moved = folder / "new/New.qyxsound";
    writePack(moved, kPackId, "1.0");
    auto same = nativePath(moved);
    EXPECT_EQ(manager->relocateLibrary(same.get(), missing.get()), nullptr);

    EXPECT_TRUE(manager->getQyxSoundLibraries().isEmpty());
    EXPECT_EQ(manager->getRestoredLibraries().size(), 1);
    EXPECT_EQ(manager->getIgnoredLibraries().size(), 1);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(supportEntries(), (std::vector<std::string>{"Old.qyxsound", "Old.qyxsound.bak", "Renamed"}));

    // With a special application name known, the same candidate that was refused above is
    // accepted, and its link goes into that application's folder.
    ContentManager::addSpecialApplicationName(u"Movrane");
    ASSERT_NE(manager->relocateLibrary(same.get(), missing.get()), nullptr);
    EXPECT_EQ(fs::read_symlink(userSupport() + "/Movrane/New.qyxsound"), moved);
}

TEST_F(Relocation, ResolvingLooksInTheRelocationFoldersOnlyWhenAsked)
{
    const std::string moved = folder / "moved/Old.qyxsound";
    writePack(moved, kPackId, "1.0");
    CmArray folders;
    folders.setOwnership(CmContainer::kOwned);
    folders.add(nativePath(folder / "moved", kPathFolder).release());
    ContentManager::setRelocationFolders(&folders);

    // The file is already in a relocation folder here, yet without gAutoRelocate the library stays
    // ignored and is not made available.
    manager->resolveRestoredLibraries();
    EXPECT_TRUE(manager->getQyxSoundLibraries().isEmpty());
    EXPECT_EQ(manager->getIgnoredLibraries().size(), 1);

    gAutoRelocate = true;
    manager->resolveRestoredLibraries();
    EXPECT_NE(manager->getQyxSoundLibraries().find(kPackId), nullptr);
    EXPECT_TRUE(manager->getIgnoredLibraries().isEmpty());
    // The link has the same name as before, so its target is what proves that it was replaced: it
    // led to the old file and now leads to the moved one.
    EXPECT_EQ(fs::read_symlink(userSupport() + "/Old.qyxsound"), moved);
}

} // namespace
} // namespace Quelmarsh::QmMedia
