/*
 * Sends events to a state holder and compares the name and the answers it gives afterwards. Two
 * tables hold the expected result of each event and query for all five states; bringTo first puts
 * a new holder into the wanted state, and the calls go through member pointers of the interface.
 * The other tests check that a state replaced during its own event stays alive until that event
 * returns, and that eight threads can use one holder together.
 */
#include "server/varnholdstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::Zentrome
{
namespace
{

// Indexed by StateIndex, so both must keep the same order.
constexpr std::array<const char*, 5> kStateNames{"StateNull", "StateInitialized", "FactorySetup",
                                                 "UserRuntime", "Terminating"};
// The values index the name, transition and answer tables, and bringTo compares them by size. A
// new state must take its place along the path in all of these.
enum StateIndex
{
    kNull,
    kInitialized,
    kFactorySetup,
    kUserRuntime,
    kTerminating
};

// Brings a new holder to a state along the regular path.
void bringTo(VarnholdState& holder, int state)
{
    // The steps add up: kUserRuntime runs the first three, and kTerminating, being the largest
    // value, runs all four.
    if (state >= kInitialized) holder.connectClient();
    if (state >= kFactorySetup) holder.onContentInitStart();
    if (state >= kUserRuntime) holder.onContentInitEnd();
    if (state == kTerminating) holder.terminate();
    // A failed assertion leaves only this helper, not the calling test, which goes on with the
    // holder as it is.
    ASSERT_STREQ(holder.name(), kStateNames[state]);
}

TEST(VarnholdState, EveryEventMovesOnlyWhereTheTableSays)
{
    struct Event
    {
        const char* name;
        void (IZentromeState::*send)();
        std::array<int, 5> next; // from StateNull, StateInitialized, FactorySetup, UserRuntime, Terminating
    };
    // The row for an event that changes nothing: each position holds its own index.
    constexpr std::array<int, 5> kStays{kNull, kInitialized, kFactorySetup, kUserRuntime, kTerminating};
    // A row is read by starting state. terminate, for example, leaves StateNull and
    // StateInitialized as they are and moves FactorySetup and UserRuntime to Terminating.
    const std::vector<Event> events{
        {"connectClient",
         &IZentromeState::connectClient,
         {kInitialized, kInitialized, kFactorySetup, kUserRuntime, kTerminating}},
        {"reserved2", &IZentromeState::reserved2, kStays},
        {"defineGroup", &IZentromeState::defineGroup, kStays},
        {"groupTag", &IZentromeState::groupTag, kStays},
        {"registerAttribute", &IZentromeState::registerAttribute, kStays},
        {"onContentInitStart",
         &IZentromeState::onContentInitStart,
         {kNull, kFactorySetup, kFactorySetup, kUserRuntime, kTerminating}},
        {"performServiceTasks", &IZentromeState::performServiceTasks, kStays},
        {"importMetaData", &IZentromeState::importMetaData, kStays},
        {"factoryInclude", &IZentromeState::factoryInclude, kStays},
        {"reserved13", &IZentromeState::reserved13, kStays},
        {"reserved14", &IZentromeState::reserved14, kStays},
        {"onContentInitEnd",
         &IZentromeState::onContentInitEnd,
         {kNull, kInitialized, kUserRuntime, kUserRuntime, kTerminating}},
        {"reserved16", &IZentromeState::reserved16, kStays},
        {"include", &IZentromeState::include, kStays},
        {"terminate",
         &IZentromeState::terminate,
         {kNull, kInitialized, kTerminating, kTerminating, kTerminating}},
        {"reserved21", &IZentromeState::reserved21, kStays},
    };
    for (const Event& event : events)
        for (int from = kNull; from <= kTerminating; ++from)
        {
            SCOPED_TRACE(std::string(event.name) + " in " + kStateNames[from]);
            // A new holder for each of the 80 pairs of event and state, so no event starts from
            // the result of another.
            VarnholdState holder;
            bringTo(holder, from);
            (holder.*event.send)();
            EXPECT_STREQ(holder.name(), kStateNames[event.next[from]]);
        }
}

TEST(VarnholdState, QueriesAnswerTheCurrentState)
{
    struct Query
    {
        const char* name;
        bool (IZentromeState::*ask)();
        std::array<bool, 5> answers;
    };
    // Terminating answers false to all but the last query, even though the holder has been through
    // the set-up.
    const std::vector<Query> queries{
        {"isInitialized", &IZentromeState::isInitialized, {false, true, true, true, false}},
        {"isPostInitialize", &IZentromeState::isPostInitialize, {false, false, true, true, false}},
        {"isPostBackendSetup", &IZentromeState::isPostBackendSetup, {false, false, true, true, false}},
        {"isFactorySetupDone", &IZentromeState::isFactorySetupDone, {false, false, false, true, false}},
        {"isTerminating", &IZentromeState::isTerminating, {false, false, false, false, true}},
    };
    for (int state = kNull; state <= kTerminating; ++state)
    {
        VarnholdState holder;
        bringTo(holder, state);
        // All queries share one holder, which relies on their leaving the state unchanged.
        for (const Query& query : queries)
        {
            SCOPED_TRACE(std::string(query.name) + " in " + kStateNames[state]);
            EXPECT_EQ((holder.*query.ask)(), query.answers[state]);
        }
    }
}

// A state that moves on within an event and then still looks at itself.
class ProbeState final : public State
{
public:
    // Kept outside the probe because its destructor still writes here; the findings must outlive
    // it.
    struct Findings
    {
        bool destroyed = false;
        // Starts as true, so the test also fails if include never reaches the probe.
        bool destroyedWithinEvent = true;
        std::string nameAfterMove;
    };

    explicit ProbeState(Findings& findings) : findings(findings) {}
    ~ProbeState() override { findings.destroyed = true; }

    void include() override
    {
        // From here on the holder points to another state. The lines below still use this object's
        // members, which works only while something keeps a reference to it until the event
        // returns.
        moveTo<UserRuntime>();
        findings.destroyedWithinEvent = findings.destroyed;
        findings.nameAfterMove = name();
    }
    const char8* name() override { return "Probe"; }

private:
    Findings& findings;
};

TEST(VarnholdState, AReplacedStateLivesUntilItsEventReturns)
{
    VarnholdState holder;
    ProbeState::Findings findings;
    auto probe = std::make_shared<ProbeState>(findings);
    probe->setOwner(&holder);
    // Moving hands over the test's own reference. A copy kept here would hold the probe alive by
    // itself and hide whether the holder does so.
    holder.setState(std::move(probe));
    ASSERT_STREQ(holder.name(), "Probe");

    holder.include();
    EXPECT_FALSE(findings.destroyedWithinEvent);
    EXPECT_EQ(findings.nameAfterMove, "Probe");
    EXPECT_TRUE(findings.destroyed);
    EXPECT_STREQ(holder.name(), "UserRuntime");
}

TEST(VarnholdState, EightThreadsShareOneHolder)
{
    VarnholdState holder;
    std::vector<std::thread> threads;
    std::atomic<int> unknownNames{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&holder, &unknownNames]
            {
                // The loop never terminates the holder, so the threads can only push it forward to
                // UserRuntime, where these events leave it.
                for (int i = 0; i < 500; ++i)
                {
                    holder.connectClient();
                    holder.onContentInitStart();
                    holder.include();
                    holder.importMetaData();
                    holder.isFactorySetupDone();
                    holder.onContentInitEnd();
                    // Other threads may move the state at any moment, so any of the five names is
                    // right here, but nothing else is.
                    const std::string name = holder.name();
                    if (std::find(kStateNames.begin(), kStateNames.end(), name) == kStateNames.end())
                        ++unknownNames;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(unknownNames.load(), 0);
    // Checked after the joins: every thread has sent the full path at least once, whatever the
    // interleaving.
    EXPECT_STREQ(holder.name(), "UserRuntime");
    holder.terminate();
    EXPECT_TRUE(holder.isTerminating());
}

} // namespace
} // namespace Quelmarsh::Zentrome
