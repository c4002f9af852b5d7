/*
 * Sends events to the state machine and checks which phase it reaches, what its queries answer and
 * which lines it logs. The main course runs from StateNull through StateInitialized, BackendSetup,
 * FactorySetup and UserRuntime to Terminating; MediaCmdCreated is a side branch from StateNull,
 * and onRuntimeSetup leads from UserRuntime back to FactorySetup. The machine and the factory
 * set-up counters are shared by the whole process, so the fixture resets both before and after
 * each test. Tests reach a phase through driveTo, which sends the events of the course, and walk
 * through all events or queries by means of allSlots.
 */
#include "media/service/varnholdstate.h"

#include "base/tests/finisheswithin.h"
#include "framework/services/logentry.h"
#include "framework/services/testing/linerecorder.h"
#include "media/service/factorysetupcounters.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

using Lines = std::vector<std::string>;

// One member of the machine's interface. Exactly one of the two pointers is set, and the loops
// below tell events from queries by testing for null.
struct Slot
{
    const char8* name;
    void (IVarnholdState::*event)();
    bool (IVarnholdState::*query)();
};

// Every event and query of the machine, in slot order.
const std::vector<Slot>& allSlots()
{
// The slot list calls one of these macros for each member. The name becomes both the text and the
// member pointer, the trace argument is not used, and the closing comma separates the entries.
#define QM_TEST_EVENT(name, trace) Slot{#name, &IVarnholdState::name, nullptr},
#define QM_TEST_QUERY(name) Slot{#name, nullptr, &IVarnholdState::name},
    // Built once, on first use. The language makes that safe when several threads get here
    // together, as the reader threads of the last test may.
    static const std::vector<Slot> slots{QM_VARNHOLD_STATE_SLOTS(QM_TEST_EVENT, QM_TEST_QUERY)};
#undef QM_TEST_EVENT
#undef QM_TEST_QUERY
    return slots;
}

// A log writer that holds the thread writing the first line that contains the marker
// until it is released, and lets every other line through.
class GateWriter final : public ILogWriter
{
public:
    explicit GateWriter(std::string marker) : marker(std::move(marker)) {}

    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    // Fixed counts, since the writer belongs to the test and must not be deleted by a release.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void write(int64, const char8* text) override
    {
        std::unique_lock lock(mutex);
        // Once a line has been held, passed stays true, so later lines go through even if they
        // contain the marker.
        if (passed || std::string(text).find(marker) == std::string::npos) return;
        passed = holding = true;
        changed.notify_all();
        // The wait gives up the mutex, which lets isHolding and open get in while the writing
        // thread is stopped. The condition is checked again on each wake-up, so a spurious one
        // does not let the line pass.
        changed.wait(lock, [this] { return !holding; });
    }
    void writeWide(int64, const char16*) override {}
    void setNextLogger(ILogWriter*, bool, bool) override {}

    bool isHolding()
    {
        std::lock_guard lock(mutex);
        return holding;
    }
    void open()
    {
        std::lock_guard lock(mutex);
        // Cleared under the mutex and before the notice, so the waiting thread cannot miss the
        // change.
        holding = false;
        changed.notify_all();
    }

private:
    const std::string marker;
    std::mutex mutex;
    std::condition_variable changed;
    bool passed = false;
    bool holding = false;
};

class VarnholdStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log level is global, so it is kept here and put back in TearDown.
        savedLevel = gLogLevel.load();
        // Level 2 shows the transitions and the lines that are always written, but not the traces
        // of level 4. The expected lines of the other tests count on this.
        gLogLevel = 2;
        machine.reset();
        FactorySetupCounters::instance().resetForTesting();
        machine.setLogWriter(&log);
    }
    void TearDown() override
    {
        // The machine outlives the fixture, so it must let go of the recorder before that member
        // is destroyed.
        machine.setLogWriter(nullptr);
        machine.reset();
        FactorySetupCounters::instance().resetForTesting();
        gLogLevel = savedLevel;
    }

    std::string stateName() { return machine.currentState()->getName(); }

    // The usual course up to the given phase; FactorySetup is left before its
    // content set-up is done.
    void driveTo(const std::string& phase)
    {
        // Expects the machine to be in StateNull already and does not reset it. Each step below
        // sends the next event of the course and stops at the phase asked for.
        if (phase == "StateNull") return;
        if (phase == "MediaCmdCreated")
        {
            // Reached by an event of its own, not by way of onCreateDone.
            machine.onMediaCmdInit();
            return;
        }
        machine.onCreateDone();
        if (phase == "StateInitialized") return;
        machine.onSetupDone();
        if (phase == "BackendSetup") return;
        machine.onBackendSetupDone();
        if (phase == "FactorySetup") return;
        machine.onContentSetupDone();
        // onContentSetupDone does not leave FactorySetup by itself; tryNext makes the move once
        // nothing is outstanding.
        machine.tryNext();
        if (phase == "UserRuntime") return;
        // Terminating is thus entered from UserRuntime, with the factory set-up completed.
        machine.onTerminationStarted();
    }

    VarnholdState& machine = VarnholdState::instance();
    Testing::LineRecorder log;
    int32 savedLevel = 2;
};

TEST_F(VarnholdStateTest, WritesTheAlwaysLinesAndTransitionsAtLevelTwoAndTracesAtLevelFour)
{
    const Lines atTwo{
        "VarnholdState::nextState [StateNull -> StateInitialized]\n",
        "VarnholdState::StateInitialized::onSetupDone\n",
        "VarnholdState::nextState [StateInitialized -> BackendSetup]\n",
        "VarnholdState::BackendSetup::onBackendSetupDone\n",
        "VarnholdState::nextState [BackendSetup -> FactorySetup]\n",
        "VarnholdState::FactorySetup::onContentSetupDone\n",
        "VarnholdState::nextState [FactorySetup -> UserRuntime]\n",
    };
    Lines atFour = atTwo;
    // Level four adds two traces to the seven lines: onCreateDone comes before the first
    // transition, and tryNext just before the last one, hence the position end() - 1.
    atFour.insert(atFour.begin(), "VarnholdState::StateNull::onCreateDone\n");
    atFour.insert(atFour.end() - 1, "VarnholdState::FactorySetup::tryNext\n");

    for (const auto& [level, expected] : std::map<int32, Lines>{{2, atTwo}, {4, atFour}})
    {
        SCOPED_TRACE(level);
        machine.reset();
        // The counters are not part of the machine's state, so both are reset to give each level
        // the same course.
        FactorySetupCounters::instance().resetForTesting();
        gLogLevel = level;
        machine.onCreateDone();
        machine.onSetupDone();
        machine.onBackendSetupDone();
        machine.onContentSetupDone();
        machine.tryNext();
        // Taking the lines also empties the recorder, so the second level starts with none.
        EXPECT_EQ(log.takeTexts(), expected);
        EXPECT_EQ(stateName(), "UserRuntime");
    }
}

TEST_F(VarnholdStateTest, QueriesAnswerByPhase)
{
    // The position of a phase here is the position of its letter in the answers. For example
    // canReadAttributes is NYNYYYN: yes in MediaCmdCreated, no in StateInitialized, yes from
    // BackendSetup to UserRuntime, and no again in Terminating. The readiness queries are no
    // throughout, because driveTo leaves FactorySetup before its content set-up is done and
    // UserRuntime answers no.
    const std::array<std::string, 7> phases{"StateNull",    "MediaCmdCreated", "StateInitialized",
                                            "BackendSetup", "FactorySetup",    "UserRuntime",
                                            "Terminating"};
    // One letter per phase above: Y answers true.
    const std::map<std::string, std::string> answers{
        {"isAlive", "NYYYYYN"},
        {"canReadAttributes", "NYNYYYN"},
        {"canWriteAttributes", "NNNYYYN"},
        {"canLookupAttributeRecord", "NYNYYYN"},
        {"canGetGroupName", "NYNYYYN"},
        {"canGetAttributeGroup", "NYNYYYN"},
        {"canDefineGroup", "NYNYYYN"},
        {"canGroupTag", "NYNYYYN"},
        {"canMakeUserAttribute", "NYNYYYN"},
        {"canAddUserAttributeToList", "NYNYYYN"},
        {"isPostInitialized", "NNNYYYN"},
        {"canUseHostServices", "NNNYYYN"},
        {"canNotifyGroupChanges", "NNNYYYN"},
        {"canGetUserAttribute", "NNNNYYN"},
        {"canParseUserAttributeId", "NNNNYYN"},
        {"canAddUserAttributeToDatabase", "NNNNYYN"},
        {"isMediaBaseAvailable", "NNNNYYN"},
        {"isScanStatesAvailable", "NNNNYYN"},
        {"isFileSystemCacheAvailable", "NNNNYYN"},
        {"isActive", "NNNNYYN"},
        {"isBulkImportDone", "NNNNNNN"},
        {"isClientContentInitDone", "NNNNNNN"},
        {"isReadyForPatchers", "NNNNNNN"},
        {"isReadyForPostPatcherTasks", "NNNNNNN"},
        {"isFactorySetupCompleted", "NNNNNYY"},
        {"isFactorySetupDone", "NNNNNYN"},
        {"isTerminating", "NNNNNNY"},
    };

    for (std::size_t phase = 0; phase < phases.size(); ++phase)
    {
        machine.reset();
        FactorySetupCounters::instance().resetForTesting();
        driveTo(phases[phase]);
        ASSERT_EQ(stateName(), phases[phase]);
        std::size_t queries = 0;
        for (const Slot& slot : allSlots())
        {
            if (!slot.query) continue;
            ++queries;
            // A query without a row fails here by name; at() would throw instead.
            ASSERT_TRUE(answers.contains(slot.name)) << slot.name;
            EXPECT_EQ((machine.*slot.query)(), answers.at(slot.name)[phase] == 'Y')
                << slot.name << " in " << phases[phase];
        }
        // Each query was found in the table, so equal numbers mean that the table has no row left
        // over for a query that no longer exists.
        EXPECT_EQ(queries, answers.size());
    }
}

TEST_F(VarnholdStateTest, BackendSetupMakesEachPartAvailableByItsOwnEvent)
{
    driveTo("BackendSetup");
    // One part is announced on its own, and the other two must stay unavailable.
    machine.onMediaBaseInitialized();
    EXPECT_TRUE(machine.isMediaBaseAvailable());
    EXPECT_FALSE(machine.isScanStatesAvailable());
    EXPECT_FALSE(machine.isFileSystemCacheAvailable());

    // The end of the backend set-up makes all three parts available, including the two that were
    // never announced.
    machine.onBackendSetupDone();
    EXPECT_TRUE(machine.isMediaBaseAvailable());
    EXPECT_TRUE(machine.isScanStatesAvailable());
    EXPECT_TRUE(machine.isFileSystemCacheAvailable());
}

TEST_F(VarnholdStateTest, IgnoresEventsItsPhaseDoesNotHandle)
{
    machine.onSetupDone();
    EXPECT_EQ(stateName(), "StateNull");

    machine.onCreateDone();
    // The repeated event must not push the machine a second step along the course.
    machine.onCreateDone();
    EXPECT_EQ(stateName(), "StateInitialized");
    // Termination is not possible from StateInitialized. A caller that needs it must send
    // onSetupDone first.
    machine.onTerminationStarted();
    EXPECT_EQ(stateName(), "StateInitialized");
    EXPECT_FALSE(machine.isTerminating());
    machine.onBackendSetupDone();
    EXPECT_EQ(stateName(), "StateInitialized");

    // The event comes one phase too early and is dropped, not kept: after onSetupDone the media
    // base is still unavailable.
    machine.onMediaBaseInitialized();
    machine.onSetupDone();
    EXPECT_FALSE(machine.isMediaBaseAvailable());
    // An ignored event still leaves its trace line, naming the phase that dropped it.
    EXPECT_EQ(log.takeTexts(), (Lines{"VarnholdState::StateNull::onSetupDone\n",
                                      "VarnholdState::nextState [StateNull -> StateInitialized]\n",
                                      "VarnholdState::StateInitialized::onBackendSetupDone\n",
                                      "VarnholdState::StateInitialized::onSetupDone\n",
                                      "VarnholdState::nextState [StateInitialized -> BackendSetup]\n"}));
}

TEST_F(VarnholdStateTest, TerminatingIgnoresEveryEvent)
{
    driveTo("Terminating");
    auto& counters = FactorySetupCounters::instance();
    // Taken as a baseline, so that the check below measures the loop of events alone.
    const uint32 patchersBefore = counters.patcher.triggered.load();
    log.takeLines();

    // Sends every event there is, including those for bulk imports, which count in other phases.
    for (const Slot& slot : allSlots())
        if (slot.event) (machine.*slot.event)();

    EXPECT_EQ(stateName(), "Terminating");
    EXPECT_TRUE(machine.isTerminating());
    EXPECT_FALSE(machine.isAlive());
    EXPECT_FALSE(machine.isActive());
    // Terminating must not even count what it ignores.
    EXPECT_EQ(counters.patcher.triggered.load(), patchersBefore);
    EXPECT_EQ(counters.bulkImport.triggered.load(), 0u);
    // Ignored events may write their own lines, but none of them may report a transition.
    for (const std::string& line : log.takeTexts())
        EXPECT_EQ(line.find("nextState"), std::string::npos) << line;
}

TEST_F(VarnholdStateTest, TryNextWaitsForContentSetupThenForEveryStartedFactoryScan)
{
    driveTo("FactorySetup");
    // Nothing is outstanding yet, but the content set-up is not done either, and that alone keeps
    // the machine here.
    machine.tryNext();
    EXPECT_EQ(stateName(), "FactorySetup");

    machine.onContentSetupDone();
    // One scan started and none ended: the content set-up counts as done, but patchers and the
    // tasks after them have to wait.
    machine.onFactoryScanTriggered();
    EXPECT_TRUE(machine.isClientContentInitDone());
    EXPECT_FALSE(machine.isReadyForPatchers());
    EXPECT_FALSE(machine.isReadyForPostPatcherTasks());
    machine.tryNext();
    EXPECT_EQ(stateName(), "FactorySetup");

    // With one scan started and one ended, the way is free, and the next tryNext moves on.
    machine.onFactoryScanDone();
    EXPECT_TRUE(machine.isReadyForPatchers());
    machine.tryNext();
    EXPECT_EQ(stateName(), "UserRuntime");
    EXPECT_TRUE(machine.isFactorySetupCompleted());
}

TEST_F(VarnholdStateTest, TryNextWaitsForPatchersPostPatcherTasksAndClientProceed)
{
    using Pair = std::pair<void (IVarnholdState::*)(), void (IVarnholdState::*)()>;
    // Each pair starts a piece of work and ends it. While it is open, tryNext must leave the
    // machine in FactorySetup; once it is closed, the same call must move on.
    for (const Pair& pair :
         {Pair{&IVarnholdState::onPatcherTriggered, &IVarnholdState::onPatcherDone},
          Pair{&IVarnholdState::onPostPatcherTasksTriggered, &IVarnholdState::onPostPatcherTasksDone},
          Pair{&IVarnholdState::onClientProceedTriggered, &IVarnholdState::onClientProceedDone},
          Pair{&IVarnholdState::onClientContentInitStart, &IVarnholdState::onClientContentInitEnd}})
    {
        machine.reset();
        // Starts each pair from zero, so that work counted for one pair cannot hold or free the
        // next.
        FactorySetupCounters::instance().resetForTesting();
        driveTo("FactorySetup");
        machine.onContentSetupDone();
        (machine.*pair.first)();
        machine.tryNext();
        EXPECT_EQ(stateName(), "FactorySetup");
        (machine.*pair.second)();
        machine.tryNext();
        EXPECT_EQ(stateName(), "UserRuntime");
    }
}

TEST_F(VarnholdStateTest, ASecondFactorySetupKeepsWhatTheFirstLeft)
{
    driveTo("UserRuntime");
    // In UserRuntime there is no next phase to try, so the call changes nothing.
    machine.tryNext();
    EXPECT_EQ(stateName(), "UserRuntime");
    EXPECT_FALSE(machine.isBulkImportDone());
    EXPECT_FALSE(machine.isReadyForPatchers());

    // Goes back to FactorySetup without a new onContentSetupDone. What the first set-up finished
    // still counts, so isBulkImportDone is true at once, though it was false in UserRuntime.
    machine.onRuntimeSetup();
    EXPECT_EQ(stateName(), "FactorySetup");
    EXPECT_TRUE(machine.isBulkImportDone());
    EXPECT_FALSE(machine.isFactorySetupCompleted());
    // Work started in the second set-up holds it just as it would hold the first.
    machine.onPatcherTriggered();
    machine.tryNext();
    EXPECT_EQ(stateName(), "FactorySetup");
    machine.onPatcherDone();
    machine.tryNext();
    EXPECT_EQ(stateName(), "UserRuntime");
    EXPECT_TRUE(machine.isFactorySetupCompleted());

    machine.onTerminationStarted();
    // The two queries part here: completed stays true through termination, while done holds in
    // UserRuntime alone.
    EXPECT_TRUE(machine.isFactorySetupCompleted());
    EXPECT_FALSE(machine.isFactorySetupDone());
}

TEST_F(VarnholdStateTest, BulkImportsCountWhicheverPhaseTheyStartAndEndIn)
{
    driveTo("BackendSetup");
    // Started in BackendSetup and ended in FactorySetup. The count is kept across the transition,
    // so start and end still match.
    machine.onBulkImportTriggered();
    machine.onBackendSetupDone();
    machine.onBulkImportDone();
    machine.onContentSetupDone();
    EXPECT_TRUE(machine.isBulkImportDone());
    machine.tryNext();
    EXPECT_EQ(stateName(), "UserRuntime");

    // Started in UserRuntime this time. The second set-up finds one import open and cannot end
    // before onBulkImportDone.
    machine.onBulkImportTriggered();
    machine.onRuntimeSetup();
    EXPECT_FALSE(machine.isBulkImportDone());
    machine.tryNext();
    EXPECT_EQ(stateName(), "FactorySetup");
    machine.onBulkImportDone();
    EXPECT_TRUE(machine.isBulkImportDone());
    machine.tryNext();
    EXPECT_EQ(stateName(), "UserRuntime");
}

// A client's start may reach the machine just as another thread ends the set-up it was
// meant for: its line names FactorySetup, and the set-up ends before the start counts.
// The start must open the next set-up and hold it until that client's end, and every
// later set-up must still end once its own clients have.
TEST_F(VarnholdStateTest, AClientStartOvertakenByTheEndOfTheSetUpOpensTheNextOne)
{
    driveTo("FactorySetup");
    machine.onContentSetupDone();
    // Holds the starting thread right after the machine has chosen FactorySetup for the event and
    // before the start is counted, which fixes the otherwise rare order of the two threads.
    GateWriter gate("VarnholdState::FactorySetup::onClientContentInitStart");
    machine.setLogWriter(&gate);
    std::thread starting([this] { machine.onClientContentInitStart(); });
    if (!Testing::becomesTrueWithin(Testing::kPatience, [&] { return gate.isHolding(); }))
    {
        // The thread must be joined before FAIL returns, because destroying a joinable std::thread
        // ends the process.
        starting.join();
        FAIL() << "the start wrote no line naming FactorySetup";
    }
    // No client has been counted yet, so the set-up is free to end while the start is still held.
    machine.tryNext();
    EXPECT_EQ(stateName(), "UserRuntime");
    gate.open();
    starting.join();

    EXPECT_EQ(stateName(), "FactorySetup") << "the set-up waits for the client that started";
    // Proceeding is finished here but the client's content is not, so the set-up must still wait
    // for onClientContentInitEnd.
    machine.onClientProceedTriggered();
    machine.onClientProceedDone();
    machine.tryNext();
    EXPECT_EQ(stateName(), "FactorySetup");
    machine.onClientContentInitEnd();
    machine.tryNext();
    EXPECT_EQ(stateName(), "UserRuntime");

    // A full second round with matching starts and ends. A count left over from the late start
    // would keep this set-up from ending.
    machine.onRuntimeSetup();
    machine.onClientContentInitStart();
    machine.onClientProceedTriggered();
    machine.onClientProceedDone();
    machine.onClientContentInitEnd();
    machine.tryNext();
    EXPECT_EQ(stateName(), "UserRuntime") << "the next host's set-up ends with it";
    // The gate is a local of this test, so the machine gets the fixture's recorder back before the
    // gate is destroyed.
    machine.setLogWriter(&log);
}

TEST_F(VarnholdStateTest, ATransitionAskedByAReplacedStateIsDropped)
{
    driveTo("FactorySetup");
    machine.onContentSetupDone();
    // Keeps the FactorySetup state after the machine has moved on. The call below shows that a
    // replaced state can still be used.
    IVarnholdState* const replaced = machine.currentState();
    machine.onTerminationStarted();
    log.takeLines();

    // The content set-up is done, so this state would be ready to go to UserRuntime. Since it is
    // no longer the current one, its request must neither bring the machine out of Terminating nor
    // write a transition.
    replaced->tryNext();
    EXPECT_EQ(stateName(), "Terminating");
    EXPECT_TRUE(log.takeLines().empty());
}

TEST_F(VarnholdStateTest, ResetReturnsToStateNullWithoutALine)
{
    driveTo("UserRuntime");
    log.takeLines();
    machine.reset();
    EXPECT_EQ(stateName(), "StateNull");
    EXPECT_FALSE(machine.isAlive());
    EXPECT_TRUE(log.takeLines().empty());
    // The machine's own name is a fixed text. The name of the phase comes from currentState(), as
    // stateName reads it.
    EXPECT_STREQ(machine.getName(), "State Singleton - Error");
}

// Readers ask while one thread drives the course and resets; every answer must come
// from a live state, and the queries must not race with the swaps.
TEST_F(VarnholdStateTest, QueriesFromManyThreadsWhileTheMachineMovesOn)
{
    // No writer is needed here, and without one the thousands of events do not fill the recorder.
    machine.setLogWriter(nullptr);
    std::atomic<bool> stop{false};
    std::atomic<uint64> answers{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 8; ++reader)
        readers.emplace_back(
            [&]
            {
                // The body runs before stop is tested, so each reader asks every query at least
                // once, however late it starts.
                do
                {
                    uint64 seen = 0;
                    for (const Slot& slot : allSlots())
                        if (slot.query) seen += (machine.*slot.query)();
                    // The extra 1 counts the pass itself, so the total grows even when all queries
                    // answer no.
                    answers.fetch_add(seen + 1);
                } while (!stop.load());
            });

    for (int round = 0; round < 300; ++round)
    {
        driveTo("UserRuntime");
        machine.onRuntimeSetup();
        // Each round ends the scan it starts. The counters are not reset between rounds, so an
        // unmatched start would hold every later set-up in FactorySetup.
        machine.onFactoryScanTriggered();
        machine.onFactoryScanDone();
        machine.tryNext();
        machine.onTerminationStarted();
        // driveTo starts from StateNull, so each round has to leave the machine there.
        machine.reset();
    }
    stop = true;
    // The readers must be finished before the last checks, and before the locals they refer to go
    // out of scope.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_GT(answers.load(), 0u);
    EXPECT_EQ(stateName(), "StateNull");
}

} // namespace
} // namespace Quelmarsh::QmMedia
