#include "base/tests/finisheswithin.h"
#include "client/facade/clientcommitscheduler.h"
#include "client/tests/commitschedulertestsupport.h"
#include "cm/cmtime.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/services/testing/linerecorder.h"
#include "media/model/databasechangeitem.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/stdmedium.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <thread>

namespace Quelmarsh::Obrinet
{
namespace ClientCommitSchedulerTest
{
namespace
{

using namespace std::chrono_literals;
using QmMedia::ClientCommitScheduler;
using QmMedia::IMedium;
using Quelmarsh::Testing::becomesTrueWithin;
using Quelmarsh::Testing::finishesWithin;
using Quelmarsh::Testing::kPatience;
using Testing::integerEntry;
using Testing::IntegerEntry;
using Testing::proxyOfFile;
using Testing::RecordingCommitContext;

// Holds the registry's writes back until released; tells when one is waiting.
class WriteGate
{
public:
    void hold(const std::string& path)
    {
        std::unique_lock guard(mutex);
        waiting.push_back(path);
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
    }
    bool waitsFor(const std::string& path)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(
            guard, 10s, [&] { return std::find(waiting.begin(), waiting.end(), path) != waiting.end(); });
    }
    // True once some write waits.
    bool holdsOne()
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, 10s, [&] { return !waiting.empty(); });
    }
    void release()
    {
        std::lock_guard guard(mutex);
        open = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> waiting;
    bool open = false;
};

// A scheduler over a recording context, the test host and its media registry, whose
// pauses are recorded and last a millisecond at most. Files live in a temporary folder.
struct World
{
    World()
    {
        scheduler->setLogWriter(&log);
        scheduler->setSleepForTests(
            [this](int32 milliseconds)
            {
                const auto progress = host.progressCalls();
                {
                    std::lock_guard guard(pauseMutex);
                    pauses.push_back(milliseconds);
                    if (!progress.empty() && progress.back() == "end") ++pausesAfterDisplay;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 1)));
            });
    }
    ~World()
    {
        gate.release();
        if (scheduler) scheduler->release();
    }

    std::string file(const std::string& name, mode_t mode = 0644)
    {
        const std::string path = folder / name;
        FS::Testing::writeFile(path, "sound");
        ::chmod(path.c_str(), mode);
        return path;
    }
    // Writes of the named files wait at the gate.
    void gateWritesOf(std::vector<std::string> paths)
    {
        registry->setBeforeCommit(
            [this, paths](const std::string& path)
            {
                if (std::find(paths.begin(), paths.end(), path) != paths.end()) gate.hold(path);
            });
    }
    // Schedules a medium of the file and lets the worker start its write, which then
    // waits at the gate; true once it waits.
    bool holdWriteOf(const IPtr<IMedium>& medium, const std::string& path)
    {
        gateWritesOf({path});
        scheduler->scheduleCommit(medium);
        return gate.waitsFor(path);
    }
    std::vector<std::string> lines()
    {
        std::vector<std::string> texts;
        for (auto& line : log.takeLines())
            texts.push_back(line.text);
        return texts;
    }
    // The stop's polls pause too: once one came, the worker has been asked to stop.
    bool stopAskedFor(bool afterDisplay)
    {
        return becomesTrueWithin(kPatience,
                                 [&]
                                 {
                                     std::lock_guard guard(pauseMutex);
                                     return afterDisplay ? pausesAfterDisplay > 0 : !pauses.empty();
                                 });
    }
    std::vector<int32> recordedPauses()
    {
        std::lock_guard guard(pauseMutex);
        return pauses;
    }
    std::vector<std::string> writtenPaths()
    {
        std::vector<std::string> paths;
        for (auto& write : registry->writes())
            paths.push_back(write.path);
        return paths;
    }

    FS::Testing::TemporaryFolder folder;
    TestHost::Host host;
    IPtr<TestHost::MediaRegistry> registry = owned(new TestHost::MediaRegistry);
    RecordingCommitContext context{&host, registry.get()};
    Quelmarsh::Testing::LineRecorder log;
    ClientCommitScheduler* scheduler = new ClientCommitScheduler(&context);
    WriteGate gate;
    std::mutex pauseMutex;
    std::vector<int32> pauses;
    int32 pausesAfterDisplay = 0;
};

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

IPtr<QmMedia::ListAdapter<IMedium>> listOf(std::initializer_list<IMedium*> media)
{
    IPtr<QmMedia::ListAdapter<IMedium>> list = owned(new QmMedia::ListAdapter<IMedium>);
    for (IMedium* medium : media)
        list->addItem(medium);
    return list;
}

// A writable file is written through the target the registry makes, with the proxy's
// attributes; a read-only one (also for root) is marked as not written. Both are
// reported in the batch, and neither leaves the taken media before the server says so.
TEST(ClientCommitScheduler, WritesThroughTheTargetOrMarksTheMediumWhenTheFileRefuses)
{
    struct Case
    {
        mode_t mode;
        bool written;
    };
    for (const Case& c : {Case{0644, true}, Case{0444, false}})
    {
        SCOPED_TRACE(c.mode);
        World world;
        const std::string path = world.file("loop.wav", c.mode);
        IPtr<IMedium> medium = proxyOfFile(path);
        medium->getAttributes()->set("MediaPendingTags", FVariant(int64(1)), 10);
        medium->getAttributes()->set("MediaComment", FVariant("edited"), 0);

        world.scheduler->scheduleCommit(medium);
        ASSERT_TRUE(world.context.waitForBatches(1));
        const auto batch = world.context.takenBatches()[0];
        ASSERT_EQ(1u, batch.size());
        EXPECT_EQ(medium.get(), batch[0].get());

        const auto lines = world.lines();
        if (c.written)
        {
            ASSERT_EQ(1u, world.registry->writes().size());
            const auto write = world.registry->writes()[0];
            EXPECT_EQ(path, write.path);
            EXPECT_NE(write.attributeIds.end(),
                      std::find(write.attributeIds.begin(), write.attributeIds.end(), "MediaComment"));
            CmTime modified;
            CmTime created;
            ASSERT_TRUE(
                FNFileSystem::instance()->getDates(owned(FNPath::newFromUtf8(path)), modified, created));
            EXPECT_EQ((IntegerEntry{int64(modified.seconds()), 10}), integerEntry(medium, "FileDModified"));
            EXPECT_EQ(IntegerEntry{}, integerEntry(medium, "MediaPendingTags"));
            EXPECT_EQ(IntegerEntry{}, integerEntry(medium, "FileWriteProtect"));
            EXPECT_TRUE(
                contains(lines, "ClientCommitScheduler::entry - targetMedium->commitChanges () -> true\n"));
        }
        else
        {
            EXPECT_TRUE(world.registry->writes().empty());
            EXPECT_EQ((IntegerEntry{1, 10}), integerEntry(medium, "MediaPendingTags"));
            EXPECT_EQ((IntegerEntry{1, 10}), integerEntry(medium, "FileWriteProtect"));
            EXPECT_EQ(IntegerEntry{}, integerEntry(medium, "FileDModified"));
            EXPECT_TRUE(contains(lines,
                                 "ClientCommitScheduler::entry - Error: context->isDone: [false], fileExist: "
                                 "[true], mediumCanWrite: [true], fileSystemCanWrite: [false]\n"));
        }
        EXPECT_TRUE(contains(lines, "ClientCommitScheduler::entry - targetMedium - created: true\n"));
        IPtr<IMedium> found = owned(world.scheduler->getMediumFromQueue(medium));
        EXPECT_EQ(medium.get(), found.get());
    }
}

// When the target's commit fails and the host's pool holds the file, the pool is told
// that we edit for a second commit.
TEST(ClientCommitScheduler, AFailedCommitIsRepeatedWhileThePoolLetsGoOfTheFile)
{
    World world;
    world.host.setPoolHoldsFiles(true);
    world.registry->setCommitAnswers({false, true});
    IPtr<IMedium> medium = proxyOfFile(world.file("held.wav"));

    world.scheduler->scheduleCommit(medium);
    ASSERT_TRUE(world.context.waitForBatches(1));
    EXPECT_EQ(2u, world.registry->writes().size());
    EXPECT_EQ((std::vector<bool>{true, false}), world.host.poolEditFlags());
    EXPECT_TRUE(contains(world.lines(), "ClientCommitScheduler::entry - pool->flagEditMedia (true) - "
                                        "targetMedium->commitChanges () -> true\n"));
    EXPECT_EQ(IntegerEntry{}, integerEntry(medium, "MediaPendingTags"));
}

// A medium is queued once however often it is scheduled; the context hears of each call
// that queued something, once.
TEST(ClientCommitScheduler, QueuesEachMediumOnceAndTellsTheContextOncePerCallThatQueued)
{
    World world;
    const std::string first = world.file("a.wav");
    IPtr<IMedium> held = proxyOfFile(first);
    IPtr<IMedium> b = proxyOfFile(world.file("b.wav"));
    IPtr<IMedium> c = proxyOfFile(world.file("c.wav"));
    IPtr<IMedium> d = proxyOfFile(world.file("d.wav"));

    ASSERT_TRUE(world.holdWriteOf(held, first));
    EXPECT_EQ(0, world.scheduler->pendingCount());
    world.lines();

    world.scheduler->scheduleCommit(b);
    world.scheduler->scheduleCommit(b);
    EXPECT_EQ(1, world.scheduler->pendingCount());
    EXPECT_EQ(2, world.context.noticeCount());
    EXPECT_EQ((std::vector<std::string>{
                  "ClientCommitScheduler::scheduleCommit - Medium: " + world.folder.path + "/b.wav\n",
                  "ClientCommitScheduler::scheduleCommit - Medium put in queue\n",
                  "ClientCommitScheduler::scheduleCommit - Medium: " + world.folder.path + "/b.wav\n"}),
              world.lines());

    world.scheduler->scheduleCommit(listOf({b, c, d}));
    EXPECT_EQ(3, world.scheduler->pendingCount());
    EXPECT_EQ(3, world.context.noticeCount());
    EXPECT_EQ((std::vector<std::string>{
                  "ClientCommitScheduler::scheduleCommit - MediaList 3 items\n",
                  "ClientCommitScheduler::scheduleCommit - MediaList 2 items put in queue\n"}),
              world.lines());

    // The taken medium is found first, the queued ones after; nothing else is.
    IPtr<IMedium> taken = owned(world.scheduler->getMediumFromQueue(held));
    IPtr<IMedium> queued = owned(world.scheduler->getMediumFromQueue(c));
    IPtr<IMedium> other = proxyOfFile(world.file("e.wav"));
    EXPECT_EQ(held.get(), taken.get());
    EXPECT_EQ(c.get(), queued.get());
    EXPECT_EQ(nullptr, world.scheduler->getMediumFromQueue(other));

    world.gate.release();
    ASSERT_TRUE(world.context.waitForBatches(1));
    EXPECT_EQ(4u, world.context.takenBatches()[0].size());
}

// A medium scheduled again while it is being written is queued again and written twice.
TEST(ClientCommitScheduler, AMediumScheduledWhileBeingWrittenIsWrittenAgain)
{
    World world;
    const std::string path = world.file("a.wav");
    IPtr<IMedium> medium = proxyOfFile(path);
    ASSERT_TRUE(world.holdWriteOf(medium, path));

    world.scheduler->scheduleCommit(medium);
    EXPECT_EQ(1, world.scheduler->pendingCount());
    world.gate.release();
    ASSERT_TRUE(becomesTrueWithin(kPatience, [&] { return world.registry->writes().size() == 2; }));
    EXPECT_EQ((std::vector<std::string>{path, path}), world.writtenPaths());
}

// Batches take at most ten media, in the order of their addresses.
TEST(ClientCommitScheduler, TakesBatchesOfTenInTheOrderOfAddresses)
{
    World world;
    IPtr<QmMedia::ListAdapter<IMedium>> list = owned(new QmMedia::ListAdapter<IMedium>);
    std::vector<IMedium*> byAddress;
    for (int i = 0; i < 12; ++i)
    {
        IPtr<IMedium> medium = proxyOfFile(world.file("m" + std::to_string(i) + ".wav"));
        list->addItem(medium);
        byAddress.push_back(medium);
    }
    std::sort(byAddress.begin(), byAddress.end());

    world.scheduler->scheduleCommit(list);
    ASSERT_TRUE(world.context.waitForBatches(2));
    const auto batches = world.context.takenBatches();
    std::vector<IMedium*> taken;
    for (const auto& batch : batches)
        for (const auto& medium : batch)
            taken.push_back(medium);
    EXPECT_EQ(10u, batches[0].size());
    EXPECT_EQ(2u, batches[1].size());
    EXPECT_EQ(byAddress, taken);
}

// Target creation is tried four times, 100 ms apart, unless the registry refuses
// retries or clears the retry flag; the medium itself is committed instead.
TEST(ClientCommitScheduler, RetriesTheTargetCreationUntilTheRegistryGivesUp)
{
    struct Case
    {
        const char* name;
        tresult state;
        bool clearsRetryFlag;
        int32 attempts;
        std::vector<int32> pauses;
        bool errorLogged;
    };
    const std::vector<Case> cases = {
        {"keeps failing", kResultOk, false, 4, {100, 100, 100}, true},
        {"state -1", -1, false, 1, {}, false},
        {"retry flag cleared", kResultOk, true, 1, {100}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        World world;
        world.registry->failCreations(100);
        world.registry->setState(c.state);
        world.registry->clearRetryFlagOnFailure(c.clearsRetryFlag);
        IPtr<IMedium> medium = proxyOfFile(world.file("x.wav"));

        world.scheduler->scheduleCommit(medium);
        ASSERT_TRUE(world.context.waitForBatches(1));
        EXPECT_EQ(c.attempts, world.registry->creationAttempts());
        EXPECT_EQ(c.pauses, world.recordedPauses());
        const auto lines = world.lines();
        EXPECT_EQ(c.errorLogged,
                  contains(lines,
                           "ClientCommitScheduler::entry - proxyMedium->createTargetMedium - Error after "
                           "retries!\n"));
        EXPECT_TRUE(contains(lines, "ClientCommitScheduler::entry - targetMedium - created: false\n"));
        // The proxy's own commit answers true: written without a target.
        EXPECT_EQ(IntegerEntry{}, integerEntry(medium, "MediaPendingTags"));
        EXPECT_NE(IntegerEntry{}, integerEntry(medium, "FileDModified"));
    }
}

// A medium without a path is dropped: not reported, and no longer found as taken.
TEST(ClientCommitScheduler, DropsAMediumWithoutPathAndForgetsIt)
{
    World world;
    IPtr<IMedium> pathless = owned<IMedium>(QmMedia::ProxyMedium::create());

    world.scheduler->scheduleCommit(pathless);
    ASSERT_TRUE(world.context.waitForBatches(1));
    EXPECT_TRUE(world.context.takenBatches()[0].empty());
    EXPECT_EQ(nullptr, world.scheduler->getMediumFromQueue(pathless));
    EXPECT_TRUE(contains(world.lines(), "ClientCommitScheduler::entry - Error: no path in medium!\n"));
}

// A written medium stays findable until a change list of the server names it.
TEST(ClientCommitScheduler, ForgetsTakenMediaThatAChangeListNames)
{
    World world;
    IPtr<IMedium> medium = proxyOfFile(world.file("named.wav"));
    IPtr<IMedium> other = proxyOfFile(world.file("other.wav"));
    world.scheduler->scheduleCommit(listOf({medium, other}));
    ASSERT_TRUE(world.context.waitForBatches(1));

    IPtr<QmMedia::DataBaseChangeItem> item = owned(new QmMedia::DataBaseChangeItem);
    item->setMedium(medium);
    IPtr<QmMedia::ListAdapter<QmMedia::IDataBaseChangeItem>> changes =
        owned(new QmMedia::ListAdapter<QmMedia::IDataBaseChangeItem>);
    changes->addItem(nullptr);
    changes->addItem(item);
    world.scheduler->onDataBaseChanged(changes);

    EXPECT_EQ(nullptr, world.scheduler->getMediumFromQueue(medium));
    IPtr<IMedium> stillTaken = owned(world.scheduler->getMediumFromQueue(other));
    EXPECT_EQ(other.get(), stillTaken.get());
}

// Forced, finishCommit shows nothing and stops the worker after the medium in hand;
// the rest stays unwritten. The wake-up that stops an idle worker still reports an
// empty batch, without a queue notice.
TEST(ClientCommitScheduler, AForcedFinishStopsAfterTheMediumInHand)
{
    World world;
    const std::string first = world.file("a.wav");
    IPtr<IMedium> held = proxyOfFile(first);
    IPtr<IMedium> waiting = proxyOfFile(world.file("b.wav"));
    ASSERT_TRUE(world.holdWriteOf(held, first));
    world.scheduler->scheduleCommit(waiting);

    auto finished = std::async(std::launch::async, [&] { return world.scheduler->finishCommit(true); });
    ASSERT_TRUE(world.stopAskedFor(false));
    EXPECT_EQ(std::future_status::timeout, finished.wait_for(Quelmarsh::Testing::kSettle));
    world.gate.release();
    ASSERT_EQ(std::future_status::ready, finished.wait_for(kPatience));
    EXPECT_TRUE(finished.get());
    EXPECT_EQ((std::vector<std::string>{first}), world.writtenPaths());
    EXPECT_EQ(1, world.scheduler->pendingCount());
    EXPECT_TRUE(world.host.progressCalls().empty());
}

// A wake-up that finds the queue empty (its signal came while the worker was busy)
// still reports an empty batch and one queue notice; stopping reports no notice.
TEST(ClientCommitScheduler, AWakeUpOverAnEmptyQueueReportsAnEmptyBatch)
{
    World world;
    const std::string first = world.file("a.wav");
    IPtr<IMedium> held = proxyOfFile(first);
    IPtr<IMedium> next = proxyOfFile(world.file("b.wav"));
    ASSERT_TRUE(world.holdWriteOf(held, first));
    world.scheduler->scheduleCommit(next);
    world.gate.release();

    ASSERT_TRUE(world.context.waitForBatches(2));
    ASSERT_TRUE(becomesTrueWithin(kPatience, [&] { return world.context.noticeCount() == 4; }));
    EXPECT_TRUE(world.scheduler->finishCommit(true));
    const auto batches = world.context.takenBatches();
    EXPECT_EQ(2u, batches[0].size());
    for (size_t i = 1; i < batches.size(); ++i)
        EXPECT_TRUE(batches[i].empty());
    EXPECT_EQ(4, world.context.noticeCount());
}

// Unforced, finishCommit returns at once over an empty queue, and otherwise waits with
// the host's progress display until the queue has stayed empty for two seconds.
TEST(ClientCommitScheduler, AnUnforcedFinishWaitsForTheQueueToDrain)
{
    World empty;
    EXPECT_TRUE(finishesWithin(kPatience, [&] { EXPECT_TRUE(empty.scheduler->finishCommit(false)); }));
    EXPECT_TRUE(empty.host.progressCalls().empty());
    EXPECT_TRUE(empty.recordedPauses().empty());

    // The first medium taken is held while the finish begins, so one stays queued.
    World world;
    const std::string a = world.file("a.wav");
    const std::string b = world.file("b.wav");
    world.gateWritesOf({a, b});
    world.scheduler->scheduleCommit(listOf({proxyOfFile(a), proxyOfFile(b)}));
    ASSERT_TRUE(world.gate.holdsOne());
    auto finished = std::async(std::launch::async, [&] { return world.scheduler->finishCommit(false); });
    ASSERT_TRUE(becomesTrueWithin(kPatience, [&] { return !world.host.progressCalls().empty(); }));
    world.gate.release();
    ASSERT_EQ(std::future_status::ready, finished.wait_for(kPatience));
    EXPECT_TRUE(finished.get());

    EXPECT_EQ(2u, world.registry->writes().size());
    const auto pauses = world.recordedPauses();
    EXPECT_NE(pauses.end(), std::find(pauses.begin(), pauses.end(), ClientCommitScheduler::kDrainQuietMs));
    const auto progress = world.host.progressCalls();
    ASSERT_GE(progress.size(), 7u);
    EXPECT_EQ(
        (std::vector<std::string>{"start 1 Updating media files...", "setMaximum 1", "setMinimum 0", "show"}),
        std::vector<std::string>(progress.begin(), progress.begin() + 4));
    EXPECT_EQ((std::vector<std::string>{"setPosition 1", "setText 1 / 1", "end"}),
              std::vector<std::string>(progress.end() - 3, progress.end()));
}

// Cancelling the display asks whether to abort: "No" waits on, "Yes" leaves.
TEST(ClientCommitScheduler, CancellingTheDrainAsksAndOnlyYesLeaves)
{
    World world;
    const std::string first = world.file("a.wav");
    IPtr<IMedium> held = proxyOfFile(first);
    IPtr<IMedium> waiting = proxyOfFile(world.file("b.wav"));
    ASSERT_TRUE(world.holdWriteOf(held, first));
    world.scheduler->scheduleCommit(waiting);

    world.host.setDialogAnswer(1);
    world.host.cancelProgressAtNextText();
    auto finished = std::async(std::launch::async, [&] { return world.scheduler->finishCommit(false); });
    ASSERT_TRUE(becomesTrueWithin(kPatience, [&] { return world.host.dialogRequests().size() == 1; }));
    EXPECT_EQ(std::future_status::timeout, finished.wait_for(Quelmarsh::Testing::kSettle));

    world.host.setDialogAnswer(2);
    world.host.cancelProgressAtNextText();
    ASSERT_TRUE(becomesTrueWithin(kPatience, [&] { return world.host.dialogRequests().size() == 2; }));
    ASSERT_TRUE(world.stopAskedFor(true));
    world.gate.release();
    ASSERT_EQ(std::future_status::ready, finished.wait_for(kPatience));

    const auto progress = world.host.progressCalls();
    ASSERT_GE(progress.size(), 8u);
    EXPECT_EQ((std::vector<std::string>{"start 1 Updating media files...", "setMaximum 1", "setMinimum 0",
                                        "show", "setPosition 0", "setText 0 / 1", "cancel"}),
              std::vector<std::string>(progress.begin(), progress.begin() + 7));
    EXPECT_EQ("end", progress.back());
    const auto dialog = world.host.dialogRequests()[0];
    EXPECT_EQ(u"Updating media files in progress. If you abort now, changes will be lost. Do you really want "
              u"to abort?",
              dialog.text);
    EXPECT_EQ((std::vector<std::u16string>{u"No", u"Yes", u"(none)"}), dialog.buttons);
    EXPECT_EQ((std::vector<std::string>{first}), world.writtenPaths());
}

// After a finish, scheduling starts a new worker that writes; on a context that is done
// the new worker ends at once and leaves the medium queued.
TEST(ClientCommitScheduler, SchedulingAfterTheWorkerEndedStartsANewOne)
{
    World world;
    EXPECT_TRUE(world.scheduler->finishCommit(false)); // never started
    IPtr<IMedium> a = proxyOfFile(world.file("a.wav"));
    world.scheduler->scheduleCommit(a);
    ASSERT_TRUE(world.context.waitForBatches(1));
    EXPECT_TRUE(world.scheduler->finishCommit(false));

    IPtr<IMedium> b = proxyOfFile(world.file("b.wav"));
    world.scheduler->scheduleCommit(b);
    ASSERT_TRUE(becomesTrueWithin(kPatience, [&] { return world.registry->writes().size() == 2; }));
    EXPECT_EQ(world.folder.path + "/b.wav", world.writtenPaths()[1]);
    EXPECT_TRUE(world.scheduler->finishCommit(true));

    world.context.done = true;
    IPtr<IMedium> c = proxyOfFile(world.file("c.wav"));
    world.lines();
    world.scheduler->scheduleCommit(c);
    ASSERT_TRUE(becomesTrueWithin(
        kPatience,
        [&] { return contains(world.lines(), "ClientCommitScheduler::entry - context->isDone ()\n"); }));
    EXPECT_EQ(1, world.scheduler->pendingCount());
    EXPECT_TRUE(finishesWithin(kPatience, [&] { world.scheduler->finishCommit(false); }));
}

// The last release while the worker writes waits for the worker to end.
TEST(ClientCommitScheduler, ReleasingMidBatchJoinsTheWorker)
{
    auto world = std::make_unique<World>();
    const std::string first = world->file("a.wav");
    IPtr<IMedium> held = proxyOfFile(first);
    ASSERT_TRUE(world->holdWriteOf(held, first));

    ClientCommitScheduler* scheduler = std::exchange(world->scheduler, nullptr);
    auto released = std::async(std::launch::async, [scheduler] { scheduler->release(); });
    EXPECT_EQ(std::future_status::timeout, released.wait_for(Quelmarsh::Testing::kSettle));
    world->gate.release();
    ASSERT_EQ(std::future_status::ready, released.wait_for(kPatience));
    // The worker reported its batch before it ended; nothing runs any more.
    EXPECT_EQ(1u, world->context.takenBatches().size());
}

} // namespace
} // namespace ClientCommitSchedulerTest
} // namespace Quelmarsh::Obrinet
