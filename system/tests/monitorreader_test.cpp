/*
 * Exercises the folder reader with real folders in temporary trees. A test changes the tree, calls
 * read() to drain the waiting events into the fixture's list, and then checks those events and the
 * set of watched folders. The watches follow a changed tree as its events are read, so a check
 * made before the read would see the old set. Where folders were renamed or moved,
 * dropUnpairedMoves() comes after the read to settle moves of which only one half was seen.
 */
#include "system/tests/fs_testsupport.h"

#include "system/fs/monitorreader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/inotify.h>
#include <vector>

namespace Quelmarsh::FS::Testing
{
namespace
{

using Detail::MonitorReader;
using Detail::WatchEvent;
using Folders = std::vector<Core::String>;
namespace fs = std::filesystem;

// A reader on the real inotify over a temporary tree; events are read by hand.
struct ReaderFixture : testing::Test
{
    TemporaryFolder tree;
    TemporaryFolder outside;
    // Declared after the folders and therefore destroyed before them, so the reader is gone when
    // the trees are.
    MonitorReader reader{&Platform::openInotify};
    std::vector<WatchEvent> events;

    // A fatal failure here keeps the test body from running on a reader that did not open.
    void SetUp() override { ASSERT_TRUE(reader.open()); }

    void read()
    {
        // Events add up over several calls; a test that wants only the later ones clears the list
        // first.
        reader.readAvailable([&](const WatchEvent& event) { events.push_back(event); });
    }
    bool sawCreated(const std::string& folder, const std::string& name) const
    {
        for (const WatchEvent& event : events)
        {
            // The mask is tested for one bit because the kernel adds IN_ISDIR when the new object
            // is a folder.
            if (event.watchPath == folder && event.name == name && (event.mask & IN_CREATE)) return true;
        }
        return false;
    }
    void touch(const std::string& path) { std::ofstream(path) << "x"; }
};

TEST_F(ReaderFixture, WatchesEveryFolderBelowTheRootsAndSkipsMissingOnes)
{
    fs::create_directories(tree / "a/b");
    fs::create_directories(tree / "c");
    touch(tree / "a/file");
    // Neither the link nor the plain file may show up below: a link to a folder is not followed,
    // so the walk stays inside the tree.
    fs::create_directory_symlink(outside.path, tree / "link");

    // Roots that are missing or relative are skipped without making the call fail.
    EXPECT_TRUE(reader.setRoots({tree.path, "/nonexistent-monitor-root", "relative/path"}));
    EXPECT_EQ(reader.watchedFolders(), (Folders{tree.path, tree / "a", tree / "a/b", tree / "c"}));

    // New roots replace the old ones, so the watches on the tree itself and on c go away.
    EXPECT_TRUE(reader.setRoots({tree / "a"}));
    EXPECT_EQ(reader.watchedFolders(), (Folders{tree / "a", tree / "a/b"}));
    reader.clear();
    EXPECT_TRUE(reader.watchedFolders().empty());
    EXPECT_TRUE(reader.roots().empty());
}

TEST_F(ReaderFixture, NewFolderIsWatchedAndListed)
{
    ASSERT_TRUE(reader.setRoots({tree.path}));
    // All three objects exist before the first read, when only the top folder has a watch. The
    // kernel can report n alone; m and f must come from the reader listing the new folders itself.
    fs::create_directories(tree / "n/m");
    touch(tree / "n/m/f");
    read();

    EXPECT_EQ(reader.watchedFolders(), (Folders{tree.path, tree / "n", tree / "n/m"}));
    EXPECT_TRUE(sawCreated(tree.path, "n"));
    EXPECT_TRUE(sawCreated(tree / "n", "m"));
    EXPECT_TRUE(sawCreated(tree / "n/m", "f"));
    for (const WatchEvent& event : events)
        EXPECT_EQ(event.watchIsRoot, event.watchPath == tree.path);
}

TEST_F(ReaderFixture, RenamedFolderKeepsItsWatchesUnderTheNewPath)
{
    fs::create_directories(tree / "d/sub");
    ASSERT_TRUE(reader.setRoots({tree.path}));
    // An inotify watch sticks to the folder and not to its path. The reader has to rewrite its
    // stored paths, also for sub, which gets no event of its own.
    fs::rename(tree / "d", tree / "e");
    read();
    reader.dropUnpairedMoves();
    EXPECT_EQ(reader.watchedFolders(), (Folders{tree.path, tree / "e", tree / "e/sub"}));

    events.clear();
    touch(tree / "e/sub/x");
    read();
    EXPECT_TRUE(sawCreated(tree / "e/sub", "x"));
}

TEST_F(ReaderFixture, FoldersMovedOutLoseWatchesAndMovedInGainThem)
{
    fs::create_directories(tree / "leaving/deep");
    fs::create_directories(outside / "coming/deep");
    ASSERT_TRUE(reader.setRoots({tree.path}));

    // Only one half of each move is visible from inside the tree. The first half alone does not
    // tell whether the folder left, so its watches may be dropped only once no partner can follow.
    fs::rename(tree / "leaving", outside / "left");
    fs::rename(outside / "coming", tree / "came");
    read();
    reader.dropUnpairedMoves();
    EXPECT_EQ(reader.watchedFolders(), (Folders{tree.path, tree / "came", tree / "came/deep"}));
}

TEST_F(ReaderFixture, RemovedRootReportsItselfAndIsWatchedAgainOnTheNextRoots)
{
    const std::string root = tree / "root";
    fs::create_directory(root);
    ASSERT_TRUE(reader.setRoots({root}));
    fs::remove(root);
    // The kernel tells of the removal once the folder's last user let it go, which
    // another process that lists it may delay.
    const auto removedSelf = [&]
    {
        for (const WatchEvent& event : events)
            if (event.watchPath == root && event.watchIsRoot && (event.mask & IN_DELETE_SELF)) return true;
        return false;
    };
    // The loop ends as soon as both effects are seen and gives up after 100 rounds, so the checks
    // below fail instead of hanging.
    for (int attempt = 0; attempt < 100 && !(removedSelf() && reader.watchedFolders().empty()); ++attempt)
    {
        reader.wait(100);
        read();
    }
    EXPECT_TRUE(removedSelf());
    EXPECT_TRUE(reader.watchedFolders().empty());

    fs::create_directory(root);
    // The two roots overlap, since root lies in the tree. It is still listed once, and the result
    // is in path order, not in the order given.
    EXPECT_TRUE(reader.setRoots({root, tree.path}));
    EXPECT_EQ(reader.watchedFolders(), (Folders{tree.path, root}));
}

} // namespace
} // namespace Quelmarsh::FS::Testing
