#include "base/tests/finisheswithin.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/hostservices.h"
#include "media/database/commitscheduler.h"
#include "media/model/basicfileattributes.h"
#include "media/model/databasechangeitem.h"
#include "media/model/iattributes.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/stdmedium.h"
#include "media/model/variantvalues.h"
#include "media/service/databasechangekind.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"
#include "system/tests/fs_testsupport.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

using namespace std::chrono_literals;

IPtr<FNPath> fileOf(const std::string& text)
{
    return owned(FNPath::newFromUtf8(text));
}

// A medium of a file whose commits answer as scripted (the last answer repeats).
class TestMedium : public StdMedium
{
public:
    // The script needs at least one answer, because reservedQuery1() indexes with size() - 1. An
    // empty file text gives a medium without any path, which the scheduler has to drop.
    explicit TestMedium(const std::string& file, std::vector<bool> commits = {true}, bool writable = true)
        : commits(std::move(commits)), writable(writable)
    {
        if (file.empty()) return;
        FNPath* path = FNPath::newFromUtf8(file);
        setMediumFilePath(this, path->asInterface());
        path->release();
    }

    bool reservedQuery1() override
    {
        const size_t call = commitCalls++;
        // The index stops at the last entry: with {false, true} the calls answer false, true, true
        // and so on. The counter is raised first, so commitCalls equals the number of calls made.
        return commits[std::min(call, commits.size() - 1)];
    }
    bool reservedQuery3() override { return writable; }

    int64 integer(const char8* id)
    {
        // Gives -1 for an attribute that is not set, so a test must not use -1 as a real value.
        FVariant value;
        if (getAttributes()->get(id, value) != kResultOk) return -1; // absent
        return value.getInt();
    }

    // Atomic because the scheduler's thread raises it while the test's thread reads it.
    std::atomic<size_t> commitCalls{0};

private:
    std::vector<bool> commits;
    bool writable;
};

// What the scheduler hands on after a batch.
struct Delivered
{
    // Guards the two lists, which the scheduler's thread fills. The hook below is not covered by
    // it and is replaced only after the expected deliveries have been counted.
    std::mutex lock;
    // Plain pointers without a reference, used only to compare identity; the tests keep the media
    // alive through their own pointers or lists.
    std::vector<IMedium*> stored;
    std::vector<IMedium*> changed;
    // Runs on the scheduler's thread ahead of each store. By blocking, it freezes the scheduler in
    // the middle of a batch.
    std::function<void()> beforeStore;

    size_t storedCount()
    {
        std::lock_guard guard(lock);
        return stored.size();
    }
};

class RecordingTarget : public ICommitTarget
{
public:
    // The scheduler owns the target, while the record is shared with the fixture and stays
    // readable whatever happens to the target.
    explicit RecordingTarget(std::shared_ptr<Delivered> delivered) : delivered(std::move(delivered)) {}
    void storeMedium(IMedium* medium) override
    {
        // Called before the lock is taken: a hook that waits while holding it would also block
        // every storedCount() of the test.
        if (delivered->beforeStore) delivered->beforeStore();
        std::lock_guard guard(delivered->lock);
        delivered->stored.push_back(medium);
    }
    void mediumChanged(IMedium* medium) override
    {
        std::lock_guard guard(delivered->lock);
        delivered->changed.push_back(medium);
    }

private:
    std::shared_ptr<Delivered> delivered;
};

// Counts notices, which shows that a call that queues nothing new sends none. The counter is
// atomic, so a notice may arrive on any thread.
class CountingObserver : public Core::ReferenceImpl<ICommitSchedulerObserver>
{
public:
    void onCommitQueueChanged() override { ++notices; }
    std::atomic<int32> notices{0};
};

// The host's progress display and alert: the display asks to cancel on its first
// text, the alert answers as scripted.
class ScriptedHost : public FUnknownImpl::ImplementsImpl<IHostProgressDialog, IHostMessageDialog,
                                                         IHostPoolAccess, IHostMediaPool>
{
public:
    tresult start(int32 mode, const char16*, bool* canceled) override
    {
        EXPECT_EQ(mode, 1);
        // Keeps the address of the caller's flag, not its value, because setText() sets the flag
        // later. The flag therefore has to live as long as texts are sent.
        cancelFlag = canceled;
        ++starts;
        return kResultOk;
    }
    void setMode(int32) override {}
    void setMinimum(int32) override {}
    void nextStage() override {}
    void setDetailText(const char16*) override {}
    void setMaximum(int32 value) override { maximum = value; }
    void setPosition(int32) override {}
    void setText(const char16*) override
    {
        // Cancels once only: the counter is 0 for the first text and higher afterwards, so a
        // finish that goes on after "No" is not asked again.
        if (cancelOnFirstText && cancelFlag && texts++ == 0) *cancelFlag = true;
    }
    void show() override {}
    void end() override { ++ends; }
    int32 alert(const char16*, const char16* no, const char16* yes, const char16* third) override
    {
        // The buttons come in the order no, yes, with no third one. The scripted answer follows
        // that order: 1 stands for "No" and 2 for "Yes".
        EXPECT_EQ(String(no).compare(String(u"No")), 0);
        EXPECT_EQ(String(yes).compare(String(u"Yes")), 0);
        EXPECT_EQ(third, nullptr);
        ++alerts;
        return answer;
    }
    int32 ask(const char16*, const char16*, const char16*, const char16*, bool*) override { return 0; }

    IHostMediaPool* getMediaPool() override
    {
        // The pool is this same object, so the reference handed out is counted on it and the
        // caller has to give it back.
        addRef();
        return this;
    }
    // Claims every file, so a failed commit is treated as one on a file the host has open and gets
    // its second try.
    bool holdsFile(IPath*) override { return true; }
    void flagEditMedia(bool editing) override { editFlags.push_back(editing); }

    // Keeps the order of the calls, since a true followed by a false is what shows that the host
    // was asked to let go and then to take the file back.
    std::vector<bool> editFlags;
    bool cancelOnFirstText = true;
    int32 answer = 1;
    bool* cancelFlag = nullptr;
    std::atomic<int32> texts{0}, starts{0}, ends{0}, alerts{0}, maximum{0};
};

// The host's class provider; it outlives the facade's hold on it.
class HostProvider : public FUnknown
{
public:
    // Offers the host's interfaces only while a host is set. Without one, the display, the alert
    // and the media pool all answer kNoInterface, which is how the tests run the scheduler with no
    // host around it.
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        *object = nullptr;
        if (interfaceId == FUnknown::iid) *object = static_cast<FUnknown*>(this);
        if (interfaceId == IHostProgressDialog::iid && host)
            *object = static_cast<IHostProgressDialog*>(host.get());
        if (interfaceId == IHostMessageDialog::iid && host)
            *object = static_cast<IHostMessageDialog*>(host.get());
        if (interfaceId == IHostPoolAccess::iid && host) *object = static_cast<IHostPoolAccess*>(host.get());
        if (!*object) return kNoInterface;
        // Only an interface of the host is counted here; the provider itself has no real reference
        // count.
        if (*object != this) host->addRef();
        return kResultOk;
    }
    // Fixed results, because the provider is a member of the fixture: no release() may delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    IPtr<ScriptedHost> host;
};

class CommitSchedulerTest : public FacadeTest
{
protected:
    void SetUp() override
    {
        // A failed assertion leaves SetUp() at once, so the setup calls below are not made without
        // an instance.
        ASSERT_NE(VarnholdInstance::instance(), nullptr);
        VarnholdInstance::getSetup()->initialize(&recorder);
        VarnholdInstance::getSetup()->setHostClasses(&provider);
        ASSERT_NE(FNFileSystem::instance(), nullptr);
        // The new scheduler starts with the one reference that TearDown() releases, and it takes
        // over the target.
        scheduler = new CommitScheduler(&recorder, std::make_unique<RecordingTarget>(delivered));
        scheduler->addObserver(&observer);
    }
    void TearDown() override
    {
        // The scheduler is stopped and let go before the base fixture is torn down. The observer,
        // the provider and the delivery record are members, so they still exist while it winds
        // down.
        scheduler->stop();
        scheduler->removeObserver(&observer);
        scheduler->release();
        FacadeTest::TearDown();
    }

    // Both notices are given before the state is checked. A failed check leaves only this
    // function, not the test that called it.
    static void activate()
    {
        VarnholdState::instance().onSetupDone();
        VarnholdState::instance().onBackendSetupDone();
        ASSERT_TRUE(VarnholdState::instance().isActive());
    }

    std::string file(const std::string& name, mode_t mode = 0644)
    {
        const std::string path = folder.path + "/" + name;
        // The temporary stream closes the file at the end of this statement, before the mode
        // changes, so even a file made with 0444 gets its content.
        std::ofstream(path) << "RIFF";
        ::chmod(path.c_str(), mode);
        return path;
    }

    // Gives the scheduler's thread up to 20 seconds to reach the condition, so that a missing
    // result fails the test instead of hanging it.
    bool becomes(const std::function<bool()>& condition)
    {
        return Quelmarsh::Testing::becomesTrueWithin(std::chrono::seconds(20), condition);
    }

    // The writer's report of an update of the medium.
    static void reportUpdate(CommitScheduler& scheduler, IMedium* medium)
    {
        auto* item = new DataBaseChangeItem;
        item->setType(kChangeUpdate);
        item->setMedium(medium);
        auto* list = new ListAdapter<IDataBaseChangeItem>;
        list->addItem(item);
        // The list holds its own reference to the item, so the creator's is dropped here; the list
        // itself goes the same way after the call. One report ends one write of the medium.
        item->release();
        scheduler.onWorkDone(list);
        list->release();
    }

    FS::Testing::TemporaryFolder folder;
    HostProvider provider;
    CountingObserver observer;
    std::shared_ptr<Delivered> delivered = std::make_shared<Delivered>();
    CommitScheduler* scheduler = nullptr;
};

TEST_F(CommitSchedulerTest, QueuesEachMediumOnceAndNotifiesOncePerCall)
{
    // Not active: the thread ends when it wakes and the media stay queued.
    auto medium = owned(new TestMedium(file("a.wav")));
    scheduler->scheduleCommit(medium);
    scheduler->scheduleCommit(medium);
    // The second call finds the medium queued already, so it neither adds an entry nor sends a
    // notice.
    EXPECT_EQ(scheduler->pendingCount(), 1);
    EXPECT_EQ(observer.notices, 1);

    auto list = owned(new ListAdapter<IMedium>);
    for (int i = 0; i < 3; ++i)
        list->addItem(owned(new TestMedium(file("l" + std::to_string(i) + ".wav"))));
    list->addItem(medium); // queued already
    scheduler->scheduleCommit(list);
    // One medium from before plus three new ones gives 4. The whole list causes a single notice,
    // which takes the count from 1 to 2.
    EXPECT_EQ(scheduler->pendingCount(), 4);
    EXPECT_EQ(observer.notices, 2);
    // Nothing in the list is new this time, so the notices stay at 2.
    scheduler->scheduleCommit(list);
    EXPECT_EQ(observer.notices, 2);
    // A null medium or list is accepted and leaves the queue as it was.
    scheduler->scheduleCommit(nullptr);
    EXPECT_EQ(scheduler->pendingCount(), 4);
}

TEST_F(CommitSchedulerTest, QueueLookupGoesByIdentityUntilTheWriterReports)
{
    std::vector<IPtr<TestMedium>> media;
    for (int i = 0; i < 3; ++i)
    {
        media.push_back(owned(new TestMedium(file("m" + std::to_string(i) + ".wav"))));
        scheduler->scheduleCommit(media.back());
    }
    // Lookup goes by address, and the heap gives no promise about the order of the three, so they
    // are sorted before positions are compared.
    std::sort(media.begin(), media.end(), [](auto& a, auto& b) { return a.get() < b.get(); });
    auto identity = [](IMedium* medium) { return static_cast<uint64>(reinterpret_cast<uintptr_t>(medium)); };
    // The medium found comes with a reference of its own, which owned() takes over.
    auto found = [&](uint64 position) { return owned(scheduler->getMediumFromQueue(position)); };

    // The lookup gives the medium with the lowest address at or above the position. With addresses
    // 100, 200 and 300, position 0 finds 100, 200 finds 200, 201 finds 300 and 301 finds nothing.
    EXPECT_EQ(found(0).get(), media[0].get());
    EXPECT_EQ(found(identity(media[1])).get(), media[1].get());
    EXPECT_EQ(found(identity(media[1]) + 1).get(), media[2].get());
    EXPECT_EQ(found(identity(media[2]) + 1).get(), nullptr);

    activate();
    scheduler->scheduleCommit(media[0]); // wakes the thread, which had ended
    // Three deliveries and not four: media[0] was still queued, so scheduling it again only woke
    // the thread.
    ASSERT_TRUE(becomes([&] { return delivered->storedCount() == 3; }));
    EXPECT_EQ(scheduler->pendingCount(), 0);
    EXPECT_EQ(scheduler->inProgressCount(), 3);
    EXPECT_EQ(found(0).get(), media[0].get()); // written, not yet reported by the writer

    reportUpdate(*scheduler, media[0]);
    // With the first medium reported, the lookup from 0 moves on to the next address still in
    // progress.
    EXPECT_EQ(found(0).get(), media[1].get());
    reportUpdate(*scheduler, media[1]);
    reportUpdate(*scheduler, media[2]);
    EXPECT_EQ(found(0).get(), nullptr);
}

// A medium scheduled again while its first write is not yet reported sits in both maps.
TEST_F(CommitSchedulerTest, AMediumQueuedAgainWhileInProgressIsFoundUntilBothWritesAreReported)
{
    auto medium = owned(new TestMedium(file("again.wav")));
    auto blocker = owned(new TestMedium(file("blocker.wav")));
    const auto identity = static_cast<uint64>(reinterpret_cast<uintptr_t>(medium.get()));
    auto found = [&](uint64 position) { return owned(scheduler->getMediumFromQueue(position)); };
    activate();
    scheduler->scheduleCommit(medium);
    // From here on the first write is delivered but not reported, so the medium stays in the
    // in-progress map.
    ASSERT_TRUE(becomes([&] { return delivered->storedCount() == 1; }));

    // The thread is held while it stores the blocker, so the queued medium stays queued.
    struct Gate
    {
        std::mutex lock;
        std::condition_variable changed;
        bool storing = false;
        bool open = false;
        void letGo()
        {
            {
                // The lock is given up before the notice, so the woken thread can take it straight
                // away.
                std::lock_guard hold(lock);
                open = true;
            }
            changed.notify_all();
        }
        // A failed assertion returns from the test early. Opening the gate here keeps the
        // scheduler's thread from waiting for ever while TearDown() stops it.
        ~Gate() { letGo(); }
    } gate;
    delivered->beforeStore = [&gate]
    {
        std::unique_lock hold(gate.lock);
        // Tells the test that the thread has arrived. The wait below gives up the lock, which lets
        // the test see this and later open the gate.
        gate.storing = true;
        gate.changed.notify_all();
        gate.changed.wait(hold, [&gate] { return gate.open; });
    };
    scheduler->scheduleCommit(blocker);
    {
        // Only when the thread is known to be held can the next scheduled medium be relied on to
        // stay queued.
        std::unique_lock hold(gate.lock);
        ASSERT_TRUE(gate.changed.wait_for(hold, 20s, [&gate] { return gate.storing; }));
    }
    scheduler->scheduleCommit(medium);
    EXPECT_EQ(scheduler->pendingCount(), 1);
    // Two in progress: the first write of the medium, not yet reported, and the blocker being
    // stored. The medium's second write is the one pending.
    EXPECT_EQ(scheduler->inProgressCount(), 2);
    EXPECT_EQ(found(identity).get(), medium.get());

    reportUpdate(*scheduler, medium); // the first write
    // The report ends the first write only. The blocker remains in progress, and the medium is now
    // found through the queue alone.
    EXPECT_EQ(scheduler->inProgressCount(), 1);
    EXPECT_EQ(found(identity).get(), medium.get()) << "still queued";

    // The gate stays open, so the hook lets the third store pass without waiting.
    gate.letGo();
    ASSERT_TRUE(becomes([&] { return delivered->storedCount() == 3; }));
    delivered->beforeStore = nullptr;
    EXPECT_EQ(found(identity).get(), medium.get()) << "written again, not yet reported";
    reportUpdate(*scheduler, medium);
    // Not compared with null: the blocker is never reported, so the lookup finds it if its address
    // lies above the medium's.
    EXPECT_NE(found(identity).get(), medium.get());
}

TEST_F(CommitSchedulerTest, WritesWhatItCanAndMarksWhatItCannot)
{
    activate();
    auto written = owned(new TestMedium(file("ok.wav")));
    // Set beforehand, so that its absence later shows that a successful write removes it.
    written->getAttributes()->set("MediaPendingTags", FVariant(int64{1}), 10);
    auto locked = owned(new TestMedium(file("locked.wav", 0444)));
    // The file can be written and the commit would succeed; only the medium's own answer refuses.
    auto refusing = owned(new TestMedium(file("refusing.wav"), {true}, false));
    auto failing = owned(new TestMedium(file("failing.wav"), {false}));
    auto missing = owned(new TestMedium(folder.path + "/missing.wav"));
    auto pathless = owned(new TestMedium(""));
    auto list = owned(new ListAdapter<IMedium>);
    for (IMedium* medium :
         std::initializer_list<IMedium*>{written, locked, refusing, failing, missing, pathless})
        list->addItem(medium);
    scheduler->scheduleCommit(list);

    // Five of the six arrive, because the medium without a path is never stored.
    ASSERT_TRUE(becomes([&] { return delivered->storedCount() == 5; }));
    // The time in the form the scanner stores it.
    auto scanned = owned(new TestMedium(""));
    // Read from the file after the write, so an equal time shows that the medium took over the new
    // one and not the one from before.
    setBasicFileAttributes(fileOf(folder.path + "/ok.wav"), scanned->getAttributes());
    EXPECT_EQ(written->integer("MediaPendingTags"), -1);
    EXPECT_EQ(written->integer("FileWriteProtect"), -1);
    EXPECT_EQ(written->integer("FileDModified"), scanned->integer("FileDModified"));
    for (TestMedium* medium : {locked.get(), refusing.get(), failing.get(), missing.get()})
    {
        // All four kinds of failure end with the same two marks: the tags stay pending and the
        // file counts as write protected.
        EXPECT_EQ(medium->integer("MediaPendingTags"), 1);
        EXPECT_EQ(medium->integer("FileWriteProtect"), 1);
    }
    // A file without write permission is sorted out before any commit is tried.
    EXPECT_EQ(locked->commitCalls, 0u);
    EXPECT_EQ(failing->commitCalls, 1u); // no media pool offered: no second try
    std::lock_guard guard(delivered->lock);
    EXPECT_EQ(delivered->changed, delivered->stored);
    // The medium without a path is dropped and leaves the in-progress map at once.
    EXPECT_EQ(std::count(delivered->stored.begin(), delivered->stored.end(), pathless.get()), 0);
    // Six were taken and the one without a path left, so five wait for the writer's report.
    EXPECT_EQ(scheduler->inProgressCount(), 5);
}

TEST_F(CommitSchedulerTest, AFileTheHostHoldsIsWrittenAgainWhileTheHostLetsGo)
{
    provider.host = owned(new ScriptedHost);
    activate();
    // The first commit fails and the second succeeds, which happens only if the scheduler tries
    // again after asking the host to let go of the file.
    auto held = owned(new TestMedium(file("held.wav"), {false, true}));
    scheduler->scheduleCommit(held);
    ASSERT_TRUE(becomes([&] { return delivered->storedCount() == 1; }));
    EXPECT_EQ(held->commitCalls, 2u);
    EXPECT_EQ(provider.host->editFlags, (std::vector<bool>{true, false}));
    EXPECT_EQ(held->integer("FileWriteProtect"), -1);
}

TEST_F(CommitSchedulerTest, InactiveServiceEndsTheThreadAndTheNextScheduleRestartsIt)
{
    auto first = owned(new TestMedium(file("first.wav")));
    scheduler->scheduleCommit(first);
    // The thread starts with the first schedule, finds the service inactive and ends without
    // touching the queue.
    ASSERT_TRUE(becomes([&] { return !scheduler->isRunning(); }));
    EXPECT_EQ(delivered->storedCount(), 0u);

    activate();
    auto second = owned(new TestMedium(file("second.wav")));
    scheduler->scheduleCommit(second);
    // Both arrive: the first medium was still queued and is written along with the second.
    ASSERT_TRUE(becomes([&] { return delivered->storedCount() == 2; }));
    EXPECT_TRUE(scheduler->isRunning());
}

TEST_F(CommitSchedulerTest, FinishWithSkipStopsAtOnceLeavingTheQueue)
{
    activate();
    // The first batch waits in the delivery until the stop is asked for.
    delivered->beforeStore = [this]
    {
        // Blocks the first store until the stop is requested, so the queue cannot drain before the
        // test has counted it.
        while (!scheduler->isStopRequested())
            Base::Thread::sleepMs(1);
    };
    auto list = owned(new ListAdapter<IMedium>);
    for (int i = 0; i < 25; ++i)
        list->addItem(owned(new TestMedium(file("s" + std::to_string(i) + ".wav"))));
    scheduler->scheduleCommit(list);
    // The thread takes ten media at a time, so 25 - 10 = 15 remain queued while the first batch is
    // held.
    ASSERT_TRUE(becomes([&] { return scheduler->pendingCount() == 15; }));

    EXPECT_TRUE(scheduler->finishCommit(true));
    EXPECT_FALSE(scheduler->isRunning());
    // The batch already taken is completed, and the other 15 stay queued.
    EXPECT_EQ(delivered->storedCount(), 10u);
    EXPECT_EQ(scheduler->pendingCount(), 15);
    EXPECT_EQ(provider.host, nullptr);
}

TEST_F(CommitSchedulerTest, FinishWaitsForQuietAndGoesOnAfterNo)
{
    provider.host = owned(new ScriptedHost);
    provider.host->answer = 1; // "No"
    activate();
    auto list = owned(new ListAdapter<IMedium>);
    for (int i = 0; i < 12; ++i)
        list->addItem(owned(new TestMedium(file("f" + std::to_string(i) + ".wav"))));
    scheduler->scheduleCommit(list);

    const auto begin = std::chrono::steady_clock::now();
    // The first text cancels and the alert answers "No", so the finish carries on until all is
    // written and quiet has lasted; it may not return in less than two seconds.
    EXPECT_TRUE(scheduler->finishCommit(false));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 2s);
    EXPECT_EQ(delivered->storedCount(), 12u);
    // One alert for the single cancel, and one start matched by one end, so the display is closed
    // again.
    EXPECT_EQ(provider.host->alerts, 1);
    EXPECT_EQ(provider.host->starts, 1);
    EXPECT_EQ(provider.host->ends, 1);
    EXPECT_FALSE(scheduler->isRunning());
}

TEST_F(CommitSchedulerTest, FinishLeavesWhenTheUserAbortsWithYes)
{
    provider.host = owned(new ScriptedHost);
    provider.host->answer = 2; // "Yes"
    activate();
    delivered->beforeStore = [this]
    {
        // Only a stop request frees the thread here, and that follows from the "Yes", so the
        // finish cannot end by simply writing everything.
        while (!scheduler->isStopRequested())
            Base::Thread::sleepMs(1);
    };
    auto list = owned(new ListAdapter<IMedium>);
    for (int i = 0; i < 15; ++i)
        list->addItem(owned(new TestMedium(file("y" + std::to_string(i) + ".wav"))));
    scheduler->scheduleCommit(list);

    EXPECT_TRUE(scheduler->finishCommit(false));
    EXPECT_EQ(provider.host->alerts, 1);
    EXPECT_EQ(provider.host->ends, 1);
    // At most the batch already taken gets through; the rest of the 15 must not be written after
    // the user has aborted.
    EXPECT_LT(delivered->storedCount(), 15u);
    EXPECT_FALSE(scheduler->isRunning());
}

TEST_F(CommitSchedulerTest, FinishWithNothingPendingShowsNothing)
{
    // The host is offered on purpose: only then does a count of 0 starts show that the display was
    // left out by choice.
    provider.host = owned(new ScriptedHost);
    activate();
    EXPECT_TRUE(scheduler->finishCommit(false));
    EXPECT_EQ(provider.host->starts, 0);
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
