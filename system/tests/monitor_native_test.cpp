/*
 * Runs the native monitor against real folders and real inotify. Each test changes a temporary
 * tree and waits for the listener to record the changes, because they arrive later and on another
 * thread. A second folder, not watched, serves as the far end of moves into and out of the tree.
 */
#include "system/tests/fs_testsupport.h"
#include "system/tests/monitor_testsupport.h"

#include "system/fs/imonitor.h"
#include "system/fs/nativefilesystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace Quelmarsh::FS::Testing
{
namespace
{

namespace fs = std::filesystem;

// The native monitor on real inotify; every delivery waits for the batch latency.
struct NativeMonitorFixture : testing::Test
{
    TemporaryFolder tree;
    TemporaryFolder outside;
    RecordingListener listener;
    std::shared_ptr<IMonitor> monitor;

    void SetUp() override
    {
        auto created = NativeFilesystem::instance().createMonitor();
        ASSERT_TRUE(created);
        monitor = created.value();
        monitor->addListener(&listener);
    }
    // The monitor was given a plain pointer to the listener, so the listener is taken off before
    // the fixture's members are destroyed.
    void TearDown() override
    {
        monitor->unwatch(tree.path);
        monitor->removeListener(&listener);
        monitor->stop();
    }
    void touch(const std::string& path) { std::ofstream(path) << "x"; }
};

// An inotify watch covers one folder and not those below it, so the monitor has to follow new
// folders itself. The file may be written before it has caught up and must be reported even then.
TEST_F(NativeMonitorFixture, FileInAFolderMadeAfterTheWatchArrivesAsAdded)
{
    ASSERT_TRUE(monitor->watch(tree.path));
    fs::create_directories(tree / "new/deeper");
    touch(tree / "new/deeper/file");
    EXPECT_TRUE(listener.waitFor([&](const auto& changes)
                                 { return contains(changes, kAdded, tree / "new/deeper/file"); }));
    EXPECT_EQ(listener.changeSources().at(0), &NativeFilesystem::instance());
}

TEST_F(NativeMonitorFixture, RenameInsideTheTreeArrivesAsOneMove)
{
    // Made before the watch starts, so that the rename is the only change to report.
    fs::create_directory(tree / "sub");
    touch(tree / "old");
    ASSERT_TRUE(monitor->watch(tree.path));
    fs::rename(tree / "old", tree / "sub/new");
    ASSERT_TRUE(listener.waitFor([](const auto& changes) { return !changes.empty(); }));
    const auto sets = listener.changeSets();
    // The new path comes first and the old one second; a removal plus an addition would fail here.
    EXPECT_EQ(sets.at(0), (std::vector<Change>{{kMoved, tree / "sub/new", tree / "old"}}));
}

// Only one end of each rename lies in the watched tree, so inotify reports half a move each time
// and there is nothing to pair it with.
TEST_F(NativeMonitorFixture, MovingOutIsRemovedAndMovingInIsAdded)
{
    touch(tree / "leaving");
    touch(outside / "coming");
    ASSERT_TRUE(monitor->watch(tree.path));
    fs::rename(tree / "leaving", outside / "left");
    fs::rename(outside / "coming", tree / "came");
    EXPECT_TRUE(listener.waitFor(
        [&](const auto& changes) {
            return contains(changes, kRemoved, tree / "leaving") && contains(changes, kAdded, tree / "came");
        }));
}

} // namespace
} // namespace Quelmarsh::FS::Testing
