/*
 * Drives the archive monitor with a fake clock and checks its log lines, the runs of its actions
 * and how long it holds on to them. The usual path is to watch an archive, move its modification
 * time and step the clock: one long interval until the change is noticed, then checks a second
 * apart until the action runs. Stopping is final and drops the actions unrun. The last test leaves
 * the fake clock and checks the service environment against an installed state.
 */
#include "media/content/manager/tests/monitor_testsupport.h"
#include "media/service/ivarnholdstate.h"

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{
namespace
{

using Lines = std::vector<std::string>;

TEST_F(MonitorTest, BeforeTheFactorySetupOnlyTheLastCheckMoves)
{
    const std::string archive = makeArchive("a.qyxsound");
    watch(archive, [] {});
    // Far above the two-second threshold, so any check that really looked at the archive would
    // leave a line.
    setTime(archive, 60);
    std::filesystem::remove(makeArchive("gone.qyxsound"));

    environment.setupDone = false;
    for (int call = 0; call < 5; ++call)
        checkAfter(60'000);
    EXPECT_EQ(log.takeTexts(), Lines{});

    // The first check comes one whole interval after the setup.
    environment.setupDone = true;
    // No time has passed since the last call before the setup, and that call moved the last check
    // to the present, so the five minutes spent waiting do not make this one due.
    checkAfter(0);
    checkAfter(QyxSoundMonitorImp::kNormalInterval - 1);
    EXPECT_EQ(log.takeTexts(), Lines{});
    // Together with the step before, this makes exactly one interval; the limit itself already
    // counts as due.
    checkAfter(1);
    EXPECT_EQ(log.takeTexts(), Lines{noticed(archive)});
}

TEST_F(MonitorTest, AChangeCountsFromTwoSecondsOn)
{
    // The offset is measured against the time the file had when it was watched. One second more is
    // ignored and two are enough, with no upper limit. An equal or older time is no change.
    const struct
    {
        int64 offset;
        bool noticed;
    } cases[] = {{1, false}, {2, true}, {3600, true}, {0, false}, {-5, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // Each case needs a fresh monitor: the path is the same every time, and a monitor keeps
        // the first entry for a path. makeArchive puts the file back to the base time before it is
        // watched.
        QyxSoundMonitorImp own(environment);
        const std::string archive = makeArchive("a.qyxsound");
        auto native = nativePath(archive);
        own.watch(native->asInterface(), [] {});
        setTime(archive, c.offset);
        environment.advance(QyxSoundMonitorImp::kNormalInterval);
        own.checkQyxsounds(&log);
        EXPECT_EQ(log.takeTexts(), c.noticed ? Lines{noticed(archive)} : Lines{});
    }
}

TEST_F(MonitorTest, TheActionRunsAtTheEleventhCheckThenTheMonitorIdles)
{
    const std::string archive = makeArchive("a.qyxsound");
    int runs = 0;
    watch(archive, [&] { ++runs; });
    setTime(archive, 2);

    checkAfter(QyxSoundMonitorImp::kNormalInterval);
    // The noticing check is the first, and these nine bring the count to ten, one short of the
    // run.
    for (int check = 2; check <= 10; ++check)
        checkAfter(1000);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(log.takeTexts(), Lines{noticed(archive)});
    checkAfter(1000);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log.takeTexts(), Lines{triggered(archive)});

    // Back at the long interval: the vanished archive is only looked at 10 s later.
    std::filesystem::remove(archive);
    checkAfter(QyxSoundMonitorImp::kNormalInterval - 1);
    EXPECT_EQ(log.takeTexts(), Lines{});
    checkAfter(1);
    EXPECT_EQ(log.takeTexts(), Lines{failed(archive)});
    EXPECT_EQ(runs, 1);
}

TEST_F(MonitorTest, AFurtherChangeRestartsTheCountAndGivesOneRun)
{
    const std::string archive = makeArchive("a.qyxsound");
    int runs = 0;
    watch(archive, [&] { ++runs; });
    setTime(archive, 2);
    checkAfter(QyxSoundMonitorImp::kNormalInterval);
    for (int check = 0; check < 3; ++check)
        checkAfter(1000);
    // Three quiet checks have followed the first notice. The next check sees the new time and
    // starts the count again, so the nine after it stay silent too. Without the restart the action
    // would run at the seventh check of this loop.
    setTime(archive, 5);
    for (int check = 1; check <= 10; ++check)
        checkAfter(1000);
    EXPECT_EQ(runs, 0);
    checkAfter(1000);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log.takeTexts(), (Lines{noticed(archive), noticed(archive), triggered(archive)}));
}

TEST_F(MonitorTest, ArchivesChangedTogetherRunInRegistrationOrderInOneCheck)
{
    // Registered as b, then a, so that the order of registration cannot be mistaken for the order
    // of names.
    const std::string second = makeArchive("b.qyxsound");
    const std::string first = makeArchive("a.qyxsound");
    std::vector<std::string> ran;
    watch(second, [&] { ran.push_back("b"); });
    watch(first, [&] { ran.push_back("a"); });
    setTime(first, 2);
    setTime(second, 2);

    // Both changes are noticed in the same check and so reach the eleventh together; within each
    // check the archives take their turn one after the other.
    EXPECT_EQ(settle(), (Lines{noticed(second), noticed(first), triggered(second), triggered(first)}));
    EXPECT_EQ(ran, (std::vector<std::string>{"b", "a"}));
}

TEST_F(MonitorTest, AnArchiveIsWatchedOnceWithItsFirstAction)
{
    const std::string archive = makeArchive("a.qyxsound");
    std::vector<int> ran;
    // The token counts living copies of an action: a lambda that captured it holds one reference,
    // so a count of 1 means that only the test's own is left.
    auto token = std::make_shared<int>();
    watch(archive, [&] { ran.push_back(1); });
    watch(archive, [&, token] { ran.push_back(2); });
    EXPECT_EQ(token.use_count(), 1) << "the second action is dropped at once";
    setTime(archive, 2);

    EXPECT_EQ(settle(), (Lines{noticed(archive), triggered(archive)}));
    EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(MonitorTest, WhatCannotBeExaminedIsNotWatched)
{
    const std::string missing = folder / "missing.qyxsound";
    auto token = std::make_shared<int>();
    watch(missing, [token] {});
    // A null path is turned away like a missing file, and its action is dropped too.
    monitor.watch(nullptr, [token] {});
    EXPECT_EQ(token.use_count(), 1);

    // Created later, it is still not watched.
    makeArchive("missing.qyxsound", 2);
    checkAfter(QyxSoundMonitorImp::kNormalInterval);
    EXPECT_EQ(log.takeTexts(), Lines{});
}

TEST_F(MonitorTest, AFailingArchiveIsLoggedAndDoesNotHoldBackTheOthers)
{
    const std::string lost = makeArchive("lost.qyxsound");
    const std::string kept = makeArchive("kept.qyxsound");
    int runs = 0;
    // The lost archive is registered first, so its failure comes before the turn of the kept one.
    watch(lost, [] {});
    watch(kept, [&] { ++runs; });
    std::filesystem::remove(lost);
    setTime(kept, 2);

    checkAfter(QyxSoundMonitorImp::kNormalInterval);
    EXPECT_EQ(log.takeTexts(), (Lines{failed(lost), noticed(kept)}));
    // The lost archive goes on failing meanwhile, yet these ten checks after the noticing one are
    // enough for the kept archive to reach its run.
    for (int check = 0; check < 10; ++check)
        checkAfter(1000);
    EXPECT_EQ(runs, 1);
    // No writer: the check runs the same and logs nothing.
    monitor.checkQyxsounds(nullptr);
}

TEST_F(MonitorTest, StopAndATerminatingServiceEndTheMonitorForGood)
{
    for (const bool terminate : {false, true})
    {
        SCOPED_TRACE(terminate);
        // An environment of its own for each round, since one of the rounds sets the terminating
        // flag.
        FakeEnvironment own;
        QyxSoundMonitorImp stopping(own);
        const std::string archive = makeArchive("a.qyxsound");
        auto token = std::make_shared<int>();
        auto native = nativePath(archive);
        stopping.watch(native->asInterface(), [token] {});
        setTime(archive, 2);

        if (terminate)
        {
            own.terminating = true;
            // The monitor learns of the termination only by asking during a check, so one has to
            // run; stop takes effect without a check.
            stopping.checkQyxsounds(&log);
        }
        else
            stopping.stop();
        EXPECT_TRUE(stopping.isStopped());
        EXPECT_EQ(token.use_count(), 1) << "the actions go unrun";

        // A stopped monitor takes no new entries, and the action handed over is released at once.
        stopping.watch(native->asInterface(), [token] {});
        EXPECT_EQ(token.use_count(), 1);
        // With the flag cleared again, the silence below can come only from the monitor
        // remembering that it was stopped.
        own.terminating = false;
        // One more check than noticing and running would need, each a whole interval after the
        // last, so that every one would be due.
        for (int check = 0; check < 12; ++check)
        {
            own.advance(QyxSoundMonitorImp::kNormalInterval);
            stopping.checkQyxsounds(&log);
        }
        EXPECT_EQ(log.takeTexts(), Lines{});
    }
}

TEST_F(MonitorTest, UriSyntaxInTheFileNameStaysPartOfThePath)
{
    // As URI syntax, "#" would start a fragment, "?" a query, and "%41" would decode to "A". All
    // three have to stay in the path unchanged, or the monitor would examine a file of another
    // name.
    const std::string archive = makeArchive("a#1?%41.qyxsound");
    const Core::URI uri = QyxSoundMonitorImp::uriOfPath(archive);
    EXPECT_EQ(uri.path().text(), archive);
    EXPECT_EQ(uri.scheme(), "");
    EXPECT_EQ(uri.query(), "");
    EXPECT_EQ(uri.fragment(), "");
    EXPECT_EQ(uri.toString(), archive);

    int runs = 0;
    watch(archive, [&] { ++runs; });
    setTime(archive, 2);
    EXPECT_EQ(settle(), (Lines{noticed(archive), triggered(archive)}));
    EXPECT_EQ(runs, 1);
}

TEST_F(MonitorTest, AnActionMayWatchAnotherArchive)
{
    const std::string first = makeArchive("a.qyxsound");
    const std::string second = makeArchive("b.qyxsound");
    int secondRuns = 0;
    // The inner watch is called from within checkQyxsounds. A check that held a non-recursive lock
    // while running its actions would hang here.
    watch(first, [&] { watch(second, [&] { ++secondRuns; }); });
    setTime(first, 2);
    EXPECT_EQ(settle(), (Lines{noticed(first), triggered(first)}));

    setTime(second, 2);
    // The second archive was added while the first one triggered, and the monitor has gone back to
    // the long interval since. The new entry therefore goes through the full count from its own
    // first notice.
    EXPECT_EQ(settle(), (Lines{noticed(second), triggered(second)}));
    EXPECT_EQ(secondRuns, 1);
}

TEST_F(MonitorTest, StopRacingWatchAndChecksLeavesNothingWatched)
{
    constexpr int kArchives = 200;
    std::vector<std::string> archives;
    for (int i = 0; i < kArchives; ++i)
        archives.push_back(makeArchive("a" + std::to_string(i) + ".qyxsound"));
    // Every action captures this token, so its count shows how many entries the monitor still
    // holds.
    auto token = std::make_shared<int>();
    std::atomic<int> watched{0};
    std::atomic<bool> checking{true};

    std::thread importer(
        [&]
        {
            for (const std::string& archive : archives)
            {
                auto native = nativePath(archive);
                monitor.watch(native->asInterface(), [token] {});
                ++watched;
            }
        });
    std::thread health(
        [&]
        {
            while (checking)
            {
                environment.advance(QyxSoundMonitorImp::kNormalInterval);
                monitor.checkQyxsounds(&log);
            }
        });
    // Waits for at least 50 of the 200 archives, so that stop finds entries to drop while further
    // watch calls may still arrive.
    while (watched < kArchives / 4)
        std::this_thread::yield();
    monitor.stop();
    // The importer ends first while the checks go on, so late watch calls still race with them.
    // Only after both joins is the token count exact.
    importer.join();
    checking = false;
    health.join();

    EXPECT_TRUE(monitor.isStopped());
    EXPECT_EQ(token.use_count(), 1) << "an entry was kept after stop";
}

// A state machine whose queries answer false but the two the test sets.
class SettableState final : public IVarnholdState
{
public:
// The slot list applies one macro to the events and the other to the queries. Each query passes
// its own method name as text, so a single function can answer for all of them.
#define QM_FAKE_EVENT(name, trace)                                                                           \
    void name() override {}
#define QM_FAKE_QUERY(name)                                                                                  \
    bool name() override                                                                                     \
    {                                                                                                        \
        return answer(#name);                                                                                \
    }
    QM_VARNHOLD_STATE_SLOTS(QM_FAKE_EVENT, QM_FAKE_QUERY)
#undef QM_FAKE_EVENT
#undef QM_FAKE_QUERY
    IVarnholdState* currentState() override
    {
        return nullptr;
    }
    void nextState(std::unique_ptr<IVarnholdState>) override {}
    void setLogWriter(ILogWriter*) override {}
    ILogWriter* getLogWriter() override
    {
        return nullptr;
    }
    const char8* getName() override
    {
        return "settable";
    }
    void reset() override {}

    bool setupDone = false;
    bool terminating = false;

private:
    // The flags take effect only under these exact names; any other query is false whatever they
    // hold.
    bool answer(const std::string& query) const
    {
        return (query == "isFactorySetupDone" && setupDone) || (query == "isTerminating" && terminating);
    }
};

TEST(MonitorServiceEnvironment, AsksTheInstalledStateAndNothingWithoutOne)
{
    IMonitorEnvironment& environment = serviceEnvironment();
    SettableState state;
    state.setupDone = state.terminating = true;
    // The state says yes to both questions but is not installed yet, so the answers have to be no.
    EXPECT_FALSE(environment.isFactorySetupDone());
    EXPECT_FALSE(environment.isTerminating());

    setMonitoredServiceState(&state);
    EXPECT_TRUE(environment.isFactorySetupDone());
    EXPECT_TRUE(environment.isTerminating());
    // The environment asks the state on each call and keeps no earlier answer.
    state.terminating = false;
    EXPECT_FALSE(environment.isTerminating());
    // Besides being checked, this takes out a pointer to a local object, which later callers would
    // otherwise still follow.
    setMonitoredServiceState(nullptr);
    EXPECT_FALSE(environment.isFactorySetupDone());

    // Cut down to whole microseconds, so that a finer tick of the system clock cannot put this
    // moment after the one read below.
    const auto before =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    EXPECT_GE(environment.now(), before);
}

} // namespace
} // namespace Quelmarsh::QmMedia::Testing
