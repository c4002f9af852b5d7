/*
 * Drives the native monitor through a fake inotify, which lets a test refuse watches and inject
 * events, and judges it mostly by its log. Watching or unwatching changes a set of counted paths,
 * and a change of that set rebuilds the event stream. A rebuild shows up as a stop line, even for
 * the very first watch. Since taking the texts also empties the writer, tests do so after their
 * setup to keep only the lines of the step they check.
 */
#include "system/tests/fs_testsupport.h"
#include "system/tests/monitor_testsupport.h"

#include "system/fs/monitorflags.h"
#include "system/fs/nativefilesystem.h"
#include "system/fs/nativemonitor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace Quelmarsh::FS::Testing
{
namespace
{

using Detail::NativeMonitor;
using Lines = std::vector<std::string>;

const std::string kStopLine = "FSEvent: EventStream::stop\n";

struct MonitorFixture : testing::Test
{
    // Shared with the opener handed to the monitor, so a test can change results and inject events
    // after the monitor is built.
    std::shared_ptr<FakeInotify::State> inotify = std::make_shared<FakeInotify::State>();
    // Declared before the monitor and so destroyed after it, because the monitor still writes
    // while it is being destroyed.
    RecordingLogWriter writer;
    // Optional so that a test can destroy the monitor early and then look at what its destructor
    // wrote or released.
    std::optional<NativeMonitor> monitor{std::in_place, NativeFilesystem::instance(),
                                         FakeInotify::opener(inotify)};

    void SetUp() override { monitor->setLogWriter(&writer); }
};

TEST_F(MonitorFixture, WatchWritesItsLinesAndRebuilds)
{
    EXPECT_TRUE(monitor->watch("/w"));
    EXPECT_EQ(writer.takeTexts(), (Lines{"FSEvent: NativeMonitor::watch: /w\n",
                                         "FSEvent: NativeMonitor::watch PathList (0): /w\n", kStopLine}));
    // The overload for a list writes no line for the call itself, only one per path with its
    // position in that list. "/w" was already watched, so "/v" is what causes the rebuild.
    EXPECT_TRUE(monitor->watch(std::vector<Core::String>{"/v", "/w"}));
    EXPECT_EQ(writer.takeTexts(), (Lines{"FSEvent: NativeMonitor::watch PathList (0): /v\n",
                                         "FSEvent: NativeMonitor::watch PathList (1): /w\n", kStopLine}));
    EXPECT_TRUE(monitor->unwatch("/v"));
    EXPECT_EQ(writer.takeTexts(), (Lines{"FSEvent: NativeMonitor::unwatch: /v\n",
                                         "FSEvent: NativeMonitor::unwatch PathList (0): /v\n", kStopLine}));
    for (int64 timestamp : writer.writtenStamps())
        EXPECT_EQ(timestamp, 0);
}

// Two watches need two unwatches: the first brings the count from 2 to 1 and rebuilds nothing, the
// second reaches 0 and does. Unwatching an unknown path is logged and answers true, but changes
// nothing.
TEST_F(MonitorFixture, WatchCountsDecideTheRebuilds)
{
    monitor->watch("/w");
    monitor->watch("/w");
    writer.takeTexts();

    EXPECT_TRUE(monitor->unwatch("/w"));
    EXPECT_EQ(writer.takeTexts(), (Lines{"FSEvent: NativeMonitor::unwatch: /w\n",
                                         "FSEvent: NativeMonitor::unwatch PathList (0): /w\n"}));
    EXPECT_TRUE(monitor->unwatch("/w"));
    EXPECT_EQ(writer.takeTexts().back(), kStopLine);

    EXPECT_TRUE(monitor->unwatch("/never"));
    EXPECT_EQ(writer.takeTexts(), (Lines{"FSEvent: NativeMonitor::unwatch: /never\n",
                                         "FSEvent: NativeMonitor::unwatch PathList (0): /never\n"}));
}

TEST_F(MonitorFixture, WatchingAWatchedPathAgainDoesNotRebuild)
{
    monitor->watch("/w");
    writer.takeTexts();
    monitor->watch(std::vector<Core::String>{"/w"});
    EXPECT_EQ(writer.takeTexts(), (Lines{"FSEvent: NativeMonitor::watch PathList (0): /w\n"}));
}

TEST_F(MonitorFixture, RefusedInstanceAndWatchesAreReportedAndStillAnswerTrue)
{
    RecordingLogWriter refusedWriter;
    // An opener that returns null stands for a system that grants no inotify instance.
    NativeMonitor withoutInotify(NativeFilesystem::instance(), [] { return nullptr; });
    withoutInotify.setLogWriter(&refusedWriter);
    EXPECT_TRUE(withoutInotify.watch("/w"));
    EXPECT_EQ(refusedWriter.takeTexts().back(), "FSEvent: Unable to create FSEventStream!\n");

    const TemporaryFolder folder;
    // Errors come back as negative errno values. ENOSPC is what Linux reports when the user's
    // limit of watches is reached.
    inotify->watchResult = -ENOSPC;
    EXPECT_TRUE(monitor->watch(folder.path));
    EXPECT_EQ(writer.takeTexts().back(), "FSEvent: Unable to start FSEventStream!\n");

    // The next change of the watched set tries again.
    inotify->watchResult = 0;
    // A new path changes the set, so the stream is built again; ending on the stop line shows that
    // no error followed.
    EXPECT_TRUE(monitor->watch("/other"));
    EXPECT_EQ(writer.takeTexts().back(), kStopLine);
}

TEST_F(MonitorFixture, LogWritersAreRetainedAndReleased)
{
    // One reference belongs to the test and one to the monitor. Setting the same writer again must
    // leave the count at 2, neither leaking a reference nor dropping the last one the monitor
    // holds.
    EXPECT_EQ(writer.references, 2u);
    monitor->setLogWriter(&writer);
    EXPECT_EQ(writer.references, 2u);
    monitor->watch("/w"); // the stream takes the writer too
    EXPECT_EQ(writer.references, 3u);
    // Only the monitor lets go here; the running stream keeps its reference until the next
    // rebuild.
    monitor->setLogWriter(nullptr);
    EXPECT_EQ(writer.references, 2u);
    monitor->unwatch("/w"); // the stream follows, and writes no more
    EXPECT_EQ(writer.references, 1u);
    writer.takeTexts();
    monitor->watch("/w");
    EXPECT_TRUE(writer.takeTexts().empty());

    monitor->setLogWriter(&writer);
    monitor->watch("/v");
    // Monitor and stream both hold the writer again, so destroying the monitor has to give back
    // two references.
    monitor.reset();
    EXPECT_EQ(writer.references, 1u);
}

TEST_F(MonitorFixture, DestroyingWithListenersWarns)
{
    RecordingListener listener;
    monitor->addListener(&listener);
    monitor->watch("/w");
    writer.takeTexts();
    // The listener is left registered on purpose. The warning must come before the stop line.
    monitor.reset();
    EXPECT_EQ(writer.takeTexts(),
              (Lines{"FSEvent: Monitor: there are still registered listeners!\n", kStopLine}));
}

TEST_F(MonitorFixture, DestroyingWithoutListenersOnlyStops)
{
    RecordingListener listener;
    monitor->addListener(&listener);
    monitor->removeListener(&listener);
    monitor->watch("/w");
    writer.takeTexts();
    monitor.reset();
    EXPECT_EQ(writer.takeTexts(), (Lines{kStopLine}));
}

TEST_F(MonitorFixture, OverflowReachesEachListenerOnceAsOtherOfEveryRoot)
{
    RecordingListener first;
    RecordingListener second;
    monitor->addListener(&first);
    // Added twice, yet it must get the change set only once.
    monitor->addListener(&first);
    monitor->addListener(&second);
    monitor->watch(std::vector<Core::String>{"/w", "/v"});
    writer.takeTexts();

    // Inotify reports an overflow with watch descriptor -1, so the event belongs to no path.
    // Changes may have been lost anywhere, and therefore each watched root is reported.
    FakeInotify::inject(*inotify, -1, IN_Q_OVERFLOW);
    ASSERT_TRUE(first.waitFor([](const auto& changes) { return !changes.empty(); }));
    ASSERT_TRUE(second.waitFor([](const auto& changes) { return !changes.empty(); }));
    monitor->removeListener(&first);
    monitor->removeListener(&second);

    const auto sets = first.changeSets();
    ASSERT_EQ(sets.size(), 1u);
    // One entry per root. The log below lists "/v" before "/w", although they were watched the
    // other way round.
    ASSERT_EQ(sets[0].size(), 2u);
    EXPECT_TRUE(contains(sets[0], kOther, "/v"));
    EXPECT_TRUE(contains(sets[0], kOther, "/w"));
    EXPECT_EQ(first.changeSources().at(0), &NativeFilesystem::instance());
    EXPECT_EQ(second.changeSets(), sets);
    EXPECT_EQ(writer.takeTexts(),
              (Lines{"FSEvent 0: /v |   MustScanSubDirs   --->   Other\n",
                     "FSEvent 1: /w |   MustScanSubDirs   --->   Other\n",
                     "FSEvent ---  [Other] [Other] -------------------------------------\n"}));
}

TEST_F(MonitorFixture, NothingIsDeliveredAfterStop)
{
    RecordingListener listener;
    monitor->addListener(&listener);
    monitor->watch("/w");
    FakeInotify::inject(*inotify, -1, IN_Q_OVERFLOW);
    // Stops right after the event is injected, while its batch should still be waiting, so the
    // stop has to drop what is pending.
    monitor->stop();
    // Nothing may arrive, so a passing run waits the full two seconds.
    EXPECT_FALSE(
        listener.waitFor([](const auto& changes) { return !changes.empty(); }, std::chrono::seconds(2)));
    monitor->removeListener(&listener);
}

TEST_F(MonitorFixture, DeliveryThreadIsNamedAfterTheMonitor)
{
    monitor->watch("/w");
    int named = 0;
    // On Linux this folder has one entry per thread of the process, and comm holds the thread's
    // name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Linux keeps at most 15 characters of a thread name, and this is exactly 15, so a longer
        // name would show up cut to this.
        if (name == "com.quelmarsh.m") ++named;
    }
    EXPECT_EQ(named, 1);
}

} // namespace
} // namespace Quelmarsh::FS::Testing
