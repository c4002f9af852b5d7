/*
 * Exercises the facade through its interfaces: the shared instance, interface queries, the
 * observer list, the steps of termination, jobs that wait for the idle step, and the registry
 * lock. Many tests send the facade's log to a recorder, throw away what set-up wrote, act, and
 * compare the new lines word for word. Observers write to a journal they can share, so the order
 * of notices across observers can be checked. The observers live on the test's stack, so a test
 * whose facade still lists one at the end removes it before returning.
 */
#include "media/service/varnholdprivate.h"

#include "base/tests/finisheswithin.h"
#include "framework/services/testing/linerecorder.h"
#include "media/service/iplatform.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/varnholdaccess.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

// Each case runs in a process of its own, so the facade and the state machine start
// fresh; a case that needs a later phase sends the machine its events.
namespace Quelmarsh::QmMedia
{
namespace
{

using Testing::LineRecorder;

// Records the notices it gets, in a journal shared by several observers.
class RecordingObserver : public IVarnholdObserver
{
public:
    // The journal is held by reference, so it must outlive the observer; the tests declare it
    // first.
    RecordingObserver(std::string name, std::vector<std::string>& journal)
        : name(std::move(name)), journal(journal)
    {
    }

    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        // Offers no interface at all, and clears the result so a caller is not left with an old
        // pointer.
        return kNoInterface;
    }
    // Fixed counts: the observer is a local of the test, so a release must not delete it.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }

    void onVarnholdTerminate() override { journal.push_back(name + " terminate"); }
    void onScanQueueChanged(bool busy) override
    {
        // Notes the calling thread and the idle flag at the moment of the call, because neither
        // can be found out afterwards. Without a flag the notice records false.
        scanNotices.push_back({busy, std::this_thread::get_id(), insideIdle ? insideIdle->load() : false});
    }

    struct ScanNotice
    {
        bool busy;
        std::thread::id thread;
        bool insideIdle;
    };
    std::string name;
    std::vector<std::string>& journal;
    std::vector<ScanNotice> scanNotices;
    // Optional flag owned by the test, which raises it around its own call of onIdle. It is atomic
    // because a notice could arrive on another thread.
    std::atomic<bool>* insideIdle = nullptr;
};

// Spells an address the way the facade's log does: lower-case hex after 0x, without padding, so
// null would give 0x0. The longest 64-bit address takes 2 + 16 characters and the terminator, well
// within the 32 bytes.
std::string hex(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    return text;
}

// The facade of the process, with its lines going to the recorder.
VarnholdPrivate& facadeLoggingTo(LineRecorder& recorder)
{
    VarnholdPrivate* facade = VarnholdInstance::instance();
    static_cast<IVarnholdSetup*>(facade)->initialize(&recorder);
    // Drops the header that initialize writes, so a test's comparison starts with the lines of its
    // own calls.
    recorder.takeLines();
    return *facade;
}

using VarnholdPrivateTest = FacadeTest;

TEST(VarnholdInstance, AccessorsShareOneFacade)
{
    VarnholdPrivate* facade = VarnholdInstance::instance();
    ASSERT_NE(facade, nullptr);
    EXPECT_EQ(VarnholdInstance::instance(), facade);
    // The casts matter: with several base classes, the same object can have a different address
    // for each interface, so each accessor is compared with the matching base pointer.
    EXPECT_EQ(VarnholdInstance::getVarnhold(), static_cast<IVarnhold*>(facade));
    EXPECT_EQ(VarnholdInstance::getSetup(), static_cast<IVarnholdSetup*>(facade));
    EXPECT_EQ(VarnholdInstance::getServerBackend(), static_cast<IVarnholdServerBackend*>(facade));
    EXPECT_EQ(VarnholdInstance::getPrivate(), static_cast<MediaService::IVarnholdPrivate*>(facade));
    // One reference is left after all the calls above, so callers of the accessors have nothing to
    // release.
    EXPECT_EQ(facade->referenceCount(), 1) << "the accessors add no reference";
}

TEST(VarnholdInstance, MakesNoFacadeWhileTerminating)
{
    IVarnholdState& machine = VarnholdState::instance();
    // The machine has to be walked this far first, because it ignores onTerminationStarted while
    // it is still in StateInitialized.
    machine.onCreateDone();
    machine.onSetupDone();
    machine.onTerminationStarted();
    ASSERT_TRUE(machine.isTerminating());

    EXPECT_EQ(VarnholdInstance::instance(), nullptr);
    EXPECT_EQ(VarnholdInstance::getVarnhold(), nullptr);
    EXPECT_EQ(VarnholdInstance::getSetup(), nullptr);
    EXPECT_EQ(VarnholdInstance::getServerBackend(), nullptr);
    EXPECT_EQ(VarnholdInstance::getPrivate(), nullptr);
    // Terminating when no facade was ever made must be accepted and must not create one.
    VarnholdInstance::terminate();
    EXPECT_EQ(VarnholdInstance::instance(), nullptr);
}

TEST_F(VarnholdPrivateTest, TerminateOfTheHolderReleasesTheFacade)
{
    VarnholdPrivate* facade = VarnholdInstance::instance();
    // Moves the machine past StateInitialized, where it would drop the termination event; the last
    // check relies on isTerminating being reached.
    VarnholdState::instance().onSetupDone();
    std::vector<std::string> journal;
    RecordingObserver observer("o", journal);
    facade->addObserver(&observer, "o");

    VarnholdInstance::terminate();
    EXPECT_EQ(journal, (std::vector<std::string>{"o terminate"}));
    EXPECT_EQ(VarnholdInstance::instance(), nullptr) << "released, and none is made while terminating";
}

// The host's platform, asked of the host classes: the facade takes its idle handler
// back when it terminates.
TEST_F(VarnholdPrivateTest, TerminateTakesTheIdleHandlerBackFromTheHost)
{
    struct Host : IPlatform
    {
        // Answers for IPlatform alone; a query for another interface fails and leaves null in the
        // result.
        tresult queryInterface(const FUID& id, void** object) override
        {
            *object = id == IPlatform::iid ? this : nullptr;
            return *object ? kResultOk : kNoInterface;
        }
        uint32 addRef() override { return 2; }
        uint32 release() override { return 1; }
        tresult addIdleHandler(IIdleHandler*) override { return kResultOk; }
        tresult removeIdleHandler(IIdleHandler* handler) override
        {
            // Keeps the pointer, so the test can check both which handler was taken back and how
            // often.
            removed.push_back(handler);
            return kResultOk;
        }
        // The reserved members return fixed values that no expectation of this test looks at.
        void* reservedQuery3() override { return nullptr; }
        void reservedAction6() override {}
        int32 reservedQuery7() override { return 0; }
        void reservedAction8() override {}
        bool reservedCheck9() override { return true; }
        bool reservedCheck10() override { return true; }
        bool reservedCheck11() override { return true; }
        int32 reservedQuery12() override { return 0; }
        void reservedAction13() override {}
        uint32 currentTimeMs() override { return 0; }
        std::vector<IIdleHandler*> removed;
    } host;
    VarnholdPrivate& facade = facadeLoggingTo(recorder);
    facade.setHostClasses(&host);
    EXPECT_EQ(facade.getHostClasses(), &host);
    facade.terminate(false);
    // Comparing the whole list also fails on a second removal. The cast gives the facade's
    // IIdleHandler address, which is the one the host receives.
    EXPECT_EQ(host.removed, (std::vector<IIdleHandler*>{static_cast<IIdleHandler*>(&facade)}));
}

TEST_F(VarnholdPrivateTest, AnswersItsInterfacesByQuery)
{
    IVarnhold* varnhold = VarnholdInstance::getVarnhold();
    void* object = nullptr;
    ASSERT_EQ(varnhold->queryInterface(FUnknown::iid, &object), kResultOk);
    EXPECT_EQ(object, varnhold);
    // A successful query adds a reference, so each one in this test is paired with a release.
    varnhold->release();
    ASSERT_EQ(varnhold->queryInterface(IVarnhold::iid, &object), kResultOk);
    EXPECT_EQ(object, varnhold);
    varnhold->release();
    ASSERT_EQ(varnhold->queryInterface(IVarnholdSetup::iid, &object), kResultOk);
    EXPECT_EQ(object, VarnholdInstance::getSetup());
    varnhold->release();

    // Starts from a non-null value, so the null checked below proves that a failed query clears
    // the result.
    object = varnhold;
    EXPECT_EQ(varnhold->queryInterface(IVarnholdObserver::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    // Without a place for the result the query is refused as a bad argument, even though the
    // interface itself is supported.
    EXPECT_EQ(varnhold->queryInterface(IVarnhold::iid, nullptr), kInvalidArgument);
}

TEST_F(VarnholdPrivateTest, InitializeWritesTheHeaderBeforeTheBufferedLines)
{
    IVarnhold* varnhold = VarnholdInstance::getVarnhold();
    std::vector<std::string> journal;
    RecordingObserver observer("early", journal);
    // Added before there is a log writer, so its lines have to be kept until initialize hands one
    // over.
    varnhold->addObserver(&observer, "early");

    VarnholdInstance::getSetup()->initialize(&recorder);
    const auto lines = recorder.takeTexts();
    // Stops here if lines are lacking, since the checks below index up to lines[2].
    ASSERT_GE(lines.size(), 3u);
    const std::string dashes(92, '-');
    const std::string before = "\n" + dashes + "\nMediaService Log File\nVersion: 4.0.0.1\nDate: ";
    const std::string after = "\n" + dashes + "\n";
    // The date takes 20 characters, the length of the pattern dddd-dd-ddTdd:dd:ddZ. With the size
    // settled first, the substr calls below stay in range.
    ASSERT_EQ(lines[0].size(), before.size() + 20 + after.size()) << lines[0];
    EXPECT_EQ(lines[0].substr(0, before.size()), before);
    EXPECT_EQ(lines[0].substr(before.size() + 20), after);
    const std::string date = lines[0].substr(before.size(), 20);
    for (size_t i = 0; i < date.size(); ++i)
    {
        // In the pattern a d stands for a digit and every other character for itself: index 4 must
        // be '-', index 10 'T' and index 19 'Z'.
        const char expected = std::string("dddd-dd-ddTdd:dd:ddZ")[i];
        if (expected == 'd')
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[i]))) << date;
        else
            EXPECT_EQ(date[i], expected) << date;
    }
    // The buffered lines of the early addObserver call follow the header in the order they were
    // written.
    EXPECT_EQ(lines[1],
              "--- VarnholdPrivate::addObserver [" + hex(&observer) + "] (early)--------------------\n");
    EXPECT_NE(lines[2].find("addObserver [" + hex(&observer) + "] (early) - DONE - (num observers: 1)"),
              std::string::npos);

    varnhold->removeObserver(&observer);
}

TEST_F(VarnholdPrivateTest, TerminateRunsItsStepsInOrderAndTellsObserversNewestFirst)
{
    VarnholdPrivate& facade = facadeLoggingTo(recorder);
    // Termination can then move the machine on; without this event isTerminating would still be
    // false at the end.
    VarnholdState::instance().onSetupDone();
    std::vector<std::string> journal;
    RecordingObserver first("first", journal), second("second", journal);
    facade.addObserver(&first, "first");
    facade.addObserver(&second, "second");
    recorder.takeLines();

    facade.terminate(false);
    const std::string shutdownLine = "VarnholdPrivate::terminate ... VarnholdInstance::shutdownLock ...";
    // The whole order is fixed here. Observers are told before the shutdown lock is asked for and
    // before the machine is terminating, so they still meet a running facade. The file system
    // cache step appears twice, once before the notices and once after onTerminationStarted. No
    // second notice follows _terminateMediaBase, because this test never asked for a set of
    // databases.
    EXPECT_EQ(recorder.takeTexts(), (std::vector<std::string>{
                                        "VarnholdPrivate::terminate [startupInterrupted = false]\n",
                                        "VarnholdPrivate::_stopScanning\n",
                                        "VarnholdPrivate::_terminateFileSystemCache\n",
                                        "VarnholdPrivate::_notifyOnTerminate\n",
                                        "VarnholdPrivate::_notifyOnTerminate ... [" + hex(&second) +
                                            "] [second] onVarnholdTerminate ()\n",
                                        "VarnholdPrivate::_notifyOnTerminate ... [" + hex(&first) +
                                            "] [first] onVarnholdTerminate ()\n",
                                        shutdownLine + "\n",
                                        shutdownLine + " obtained\n",
                                        shutdownLine + " onTerminationStarted\n",
                                        "VarnholdPrivate::_terminateCommitScheduler\n",
                                        "VarnholdPrivate::_terminateFileSystemCache\n",
                                        "VarnholdPrivate::_terminateScanStates\n",
                                        "VarnholdPrivate::_terminateMediaBase\n",
                                        "VarnholdPrivate::terminate ... FileSystemObserver::destroy()\n",
                                    }));
    // Newest first: the observer added last hears of the end before those that were there when it
    // came.
    EXPECT_EQ(journal, (std::vector<std::string>{"second terminate", "first terminate"}));
    EXPECT_TRUE(VarnholdState::instance().isTerminating());
    // Termination empties the list itself, so the test has no observers to remove.
    EXPECT_EQ(facade.observerCount(), 0u);
}

TEST_F(VarnholdPrivateTest, InterruptedStartupSkipsTheFirstSteps)
{
    VarnholdPrivate& facade = facadeLoggingTo(recorder);
    std::vector<std::string> journal;
    RecordingObserver observer("o", journal);
    facade.addObserver(&observer, "o");
    recorder.takeLines();

    facade.terminate(true);
    const auto lines = recorder.takeTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "VarnholdPrivate::terminate [startupInterrupted = true]\n");
    // The shutdown lock comes straight after the opening line: stopping the scan, the first cache
    // step and the first round of notices are all left out.
    EXPECT_EQ(lines[1], "VarnholdPrivate::terminate ... VarnholdInstance::shutdownLock ...\n");
    EXPECT_TRUE(journal.empty()) << "without a set of databases nobody is told";
    // Nobody was told, so the observer is still listed and has to be taken off before it goes out
    // of scope.
    facade.removeObserver(&observer);
}

TEST_F(VarnholdPrivateTest, ObserverListLogsRefusedChanges)
{
    VarnholdPrivate& facade = facadeLoggingTo(recorder);
    std::vector<std::string> journal;
    RecordingObserver observer("o", journal), stranger("s", journal);
    const std::string id = hex(&observer);

    facade.addObserver(&observer, "o");
    // A second add of the same observer is refused and the count stays at 1, so the single removal
    // further down brings it to 0.
    facade.addObserver(&observer, "o");
    // A null observer gets one error line and no closing line with a count. The null name is
    // printed as empty brackets.
    facade.addObserver(nullptr, nullptr);
    // Removing an observer that was not added is logged as failed and leaves the list as it was.
    facade.removeObserver(&stranger);
    facade.removeObserver(&observer);
    EXPECT_EQ(
        recorder.takeTexts(),
        (std::vector<std::string>{
            "--- VarnholdPrivate::addObserver [" + id + "] (o)--------------------\n",
            "---                  addObserver [" + id + "] (o) - DONE - (num observers: 1)\n",
            "--- VarnholdPrivate::addObserver [" + id + "] (o)--------------------\n",
            "---                  addObserver [" + id + "] (o) - FAILED - (num observers: 1)\n",
            "--- VarnholdPrivate::addObserver [0x0] () nullptr ERROR\n",
            "--- VarnholdPrivate::removeObserver [" + hex(&stranger) + "]--------------------\n",
            "---                  removeObserver [" + hex(&stranger) + "] FAILED - (num observers: 1)\n",
            "--- VarnholdPrivate::removeObserver [" + id + "]--------------------\n",
            "---                  removeObserver [" + id + "] DONE - (num observers: 0)\n",
        }));
}

// The first observer removes itself from its notice; the second is still told, and
// the next notice reaches only the second.
TEST_F(VarnholdPrivateTest, AnObserverMayRemoveItselfInANotice)
{
    VarnholdPrivate& facade = *VarnholdInstance::instance();
    struct SelfRemoving : RecordingObserver
    {
        using RecordingObserver::RecordingObserver;
        void onStatusMessageAvailable(const char16*) override
        {
            journal.push_back(name);
            // Changes the list while the facade is going through it. The facade must neither skip
            // the next observer nor use an entry that has gone.
            VarnholdInstance::getVarnhold()->removeObserver(this);
        }
    };
    struct Plain : RecordingObserver
    {
        using RecordingObserver::RecordingObserver;
        void onStatusMessageAvailable(const char16*) override { journal.push_back(name); }
    };
    std::vector<std::string> journal;
    SelfRemoving first("first", journal);
    Plain second("second", journal);
    facade.addObserver(&first, "first");
    facade.addObserver(&second, "second");

    // The first text reaches both observers in the order they were added, unlike the notices of
    // termination; the second text finds one observer left. That gives first, second, second.
    facade.do_updateSplashText(u"one");
    facade.do_updateSplashText(u"two");
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "second", "second"}));
    // The other observer took itself off during the first notice, so one removal is enough.
    facade.removeObserver(&second);
}

TEST_F(VarnholdPrivateTest, ObserversLeftAtDestructionAreNamedNotCalled)
{
    // Made directly instead of through the holder, so that the test owns the one reference and can
    // bring about the destruction itself.
    auto* facade = new VarnholdPrivate();
    static_cast<IVarnholdSetup*>(facade)->initialize(&recorder);
    std::vector<std::string> journal;
    RecordingObserver observer("left", journal);
    facade->addObserver(&observer, "left");
    recorder.takeLines();

    // Drops the last reference, which runs the destructor before release returns; its lines can be
    // read at once.
    facade->release();
    EXPECT_EQ(recorder.takeTexts(),
              (std::vector<std::string>{
                  "VarnholdPrivate DTOR\n",
                  "VarnholdPrivate DTOR: Observer not removed: [" + hex(&observer) + "] [left]\n",
                  "VarnholdPrivate DTOR - DONE.\n",
              }));
    // The destructor names the leftover in the log but sends it no onVarnholdTerminate.
    EXPECT_TRUE(journal.empty());
}

TEST_F(VarnholdPrivateTest, ScanQueueNoticesWaitForTheIdleStep)
{
    VarnholdPrivate& facade = *VarnholdInstance::instance();
    std::vector<std::string> journal;
    std::atomic<bool> insideIdle{false};
    RecordingObserver observer("o", journal);
    observer.insideIdle = &insideIdle;
    facade.addObserver(&observer, "o");

    // An idle step with nothing queued must pass without a notice; the empty check below covers
    // this one too.
    facade.onIdle();
    // The notices are posted from a second thread, as a scanner would do, with busy true for even
    // numbers.
    std::thread scanner(
        [&]
        {
            for (int i = 0; i < 10; ++i)
                facade.onScanQueueChanged(i % 2 == 0);
        });
    // The join puts all ten posts before the checks, so the test can read the observer's plain
    // vector without a lock.
    scanner.join();
    EXPECT_TRUE(observer.scanNotices.empty());

    insideIdle = true;
    facade.onIdle();
    insideIdle = false;
    // All ten arrive, one for each post: repeated or alternating values are not merged into one.
    ASSERT_EQ(observer.scanNotices.size(), 10u);
    for (size_t i = 0; i < observer.scanNotices.size(); ++i)
    {
        // The notices keep the order in which they were posted: 0 is busy, 1 is not, and so on up
        // to 9. Each ran on the thread that called onIdle and during that call.
        EXPECT_EQ(observer.scanNotices[i].busy, i % 2 == 0);
        EXPECT_EQ(observer.scanNotices[i].thread, std::this_thread::get_id());
        EXPECT_TRUE(observer.scanNotices[i].insideIdle);
    }
    facade.removeObserver(&observer);
}

// A job queued by a job of the same idle step waits for the next one.
TEST_F(VarnholdPrivateTest, AnIdleStepRunsOnlyTheJobsQueuedWhenItBegan)
{
    VarnholdPrivate& facade = *VarnholdInstance::instance();
    struct Requeueing : RecordingObserver
    {
        using RecordingObserver::RecordingObserver;
        void onScanQueueChanged(bool busy) override
        {
            journal.push_back(busy ? "busy" : "idle");
            // Posts a further notice from inside the idle step. Just the busy notice does so,
            // which ends the chain after one more job.
            if (busy) VarnholdInstance::instance()->onScanQueueChanged(false);
        }
    };
    std::vector<std::string> journal;
    Requeueing observer("o", journal);
    facade.addObserver(&observer, "o");

    facade.onScanQueueChanged(true);
    facade.onIdle();
    // The job posted by the notice is still waiting here. Running it in the same step would let
    // jobs that post jobs keep one idle step going without end.
    EXPECT_EQ(journal, (std::vector<std::string>{"busy"}));
    facade.onIdle();
    EXPECT_EQ(journal, (std::vector<std::string>{"busy", "idle"}));
    facade.removeObserver(&observer);
}

TEST_F(VarnholdPrivateTest, GuardsTakeTheRegistryLockForReadingOrWriting)
{
    VarnholdPrivate& facade = *VarnholdInstance::instance();
    // True asks for the write lock, which is held for as long as the guard object lives.
    auto writer = facade.createGuard(true);
    std::atomic<bool> readerIn{false};
    std::thread reader(
        [&]
        {
            auto guard = facade.createGuard(false);
            readerIn = true;
        });
    // Not a wait for a condition: a reader that got in here would be the fault.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(readerIn) << "a reader waits while the write guard lives";
    // The write guard has to go before the join; otherwise the reader would wait for the lock and
    // the test for the reader.
    writer.reset();
    reader.join();
    EXPECT_TRUE(readerIn);

    // Stays alive while the second read guard is taken. If readers shut each other out, the second
    // would not get in, and the time limit turns that wait into a failure.
    auto first = facade.createGuard(false);
    EXPECT_TRUE(
        Testing::finishesWithin(std::chrono::seconds(30), [&] { auto second = facade.createGuard(false); }))
        << "readers share the lock";
}

} // namespace
} // namespace Quelmarsh::QmMedia
