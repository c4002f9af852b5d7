/*
 * Checks the order, staging and failure rules of procedures that register themselves for start-up
 * or shutdown when constructed. Each record's function appends its name to the shared ranNames,
 * and the tests compare that list after runInit and runTerm. The registration lists and the filter
 * are static state, so the fixture clears them around each test.
 */
#include "base/onetimeprocedure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace
{

std::vector<std::string> ranNames;

// Makes a separate plain function for each name, since a record takes a function pointer and
// cannot carry captured data. Result is what the procedure reports, so false plays a failing one.
template <const char8* Name, bool Result = true>
bool record()
{
    ranNames.push_back(Name);
    return Result;
}

// Named arrays with static storage, because a string literal cannot be a template argument.
constexpr char8 kEarly[] = "early";
constexpr char8 kFirst50[] = "first 50";
constexpr char8 kSecond50[] = "second 50";
constexpr char8 kLate[] = "late";
constexpr char8 kFailing[] = "failing";
constexpr char8 kShutdown[] = "shutdown";

// Each test starts from empty lists and registers records that live as long as it.
class OneTimeProcedureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OneTimeProcedure::reset();
        OneTimeProcedure::setFilter(nullptr);
        ranNames.clear();
    }
    void TearDown() override
    {
        OneTimeProcedure::reset();
        OneTimeProcedure::setFilter(nullptr);
    }
};

TEST_F(OneTimeProcedureTest, EqualPrioritiesRunInRegistrationOrder)
{
    OneTimeProcedure a(true, &record<kFirst50>, "a", 50);
    OneTimeProcedure b(true, &record<kEarly>, "b", 0);
    OneTimeProcedure c(true, &record<kSecond50>, "c", 50);
    // Priority 0 runs first although it was registered second; the two records of priority 50 keep
    // their order.
    EXPECT_TRUE(OneTimeProcedure::runInit(100));
    EXPECT_EQ((std::vector<std::string>{"early", "first 50", "second 50"}), ranNames);
    ranNames.clear();
    EXPECT_TRUE(OneTimeProcedure::runInit(100)); // the list is gone
    EXPECT_TRUE(ranNames.empty());
}

TEST_F(OneTimeProcedureTest, RunsInStagesByPriorityLimit)
{
    OneTimeProcedure a(true, &record<kFirst50>, "a", 50);
    OneTimeProcedure b(true, &record<kEarly>, "b", 0);
    OneTimeProcedure c(true, &record<kLate>, "c", 200);
    // The limit is inclusive: priority 0 runs at limit 0. Each later call runs only what is newly
    // within its limit, 50 at limit 100 and 200 at limit 1000.
    EXPECT_TRUE(OneTimeProcedure::runInit(0));
    EXPECT_EQ((std::vector<std::string>{"early"}), ranNames);
    EXPECT_TRUE(OneTimeProcedure::runInit(100));
    EXPECT_EQ((std::vector<std::string>{"early", "first 50"}), ranNames);
    EXPECT_TRUE(OneTimeProcedure::runInit(1000));
    EXPECT_EQ((std::vector<std::string>{"early", "first 50", "late"}), ranNames);
}

TEST_F(OneTimeProcedureTest, PrioritiesCompareUnsigned)
{
    OneTimeProcedure negative(true, &record<kLate>, "negative", -1);
    OneTimeProcedure zero(true, &record<kEarly>, "zero", 0);
    EXPECT_TRUE(OneTimeProcedure::runInit(100));
    // As an unsigned number -1 is the largest value, so it lies above the limit of 100; a signed
    // comparison would have run it first.
    EXPECT_EQ((std::vector<std::string>{"early"}), ranNames);
}

TEST_F(OneTimeProcedureTest, AFailureEndsTheRunAndDropsTheRest)
{
    OneTimeProcedure a(true, &record<kEarly>, "a", 0);
    OneTimeProcedure b(true, &record<kFailing, false>, "b", 10);
    OneTimeProcedure c(true, &record<kLate>, "c", 20);
    EXPECT_FALSE(OneTimeProcedure::runInit(100));
    EXPECT_EQ((std::vector<std::string>{"early", "failing"}), ranNames);
    // This run succeeds and adds nothing, which shows that "late" was dropped by the failure and
    // not kept for a retry.
    EXPECT_TRUE(OneTimeProcedure::runInit(100));
    EXPECT_EQ(2u, ranNames.size());
}

TEST_F(OneTimeProcedureTest, FilterSkipsRecordsAndShutdownRunsOnceAfterStartup)
{
    OneTimeProcedure a(true, &record<kEarly>, "keep", 0);
    OneTimeProcedure b(true, &record<kLate>, "skip", 1);
    OneTimeProcedure down(false, &record<kShutdown>, "keep", 0);
    // Answering true keeps a record. The shutdown record is named "keep" as well, so the filter
    // would let it through too.
    OneTimeProcedure::setFilter([](const OneTimeProcedure& r) { return std::string(r.name) == "keep"; });
    EXPECT_TRUE(OneTimeProcedure::runInit(100));
    EXPECT_TRUE(OneTimeProcedure::runTerm());
    EXPECT_TRUE(OneTimeProcedure::runTerm());
    EXPECT_EQ((std::vector<std::string>{"early", "shutdown"}), ranNames);
}

TEST_F(OneTimeProcedureTest, ResetDropsBothListsUnrun)
{
    OneTimeProcedure a(true, &record<kEarly>, "a", 0);
    OneTimeProcedure down(false, &record<kShutdown>, "down", 0);
    OneTimeProcedure::reset();
    // runTerm runs nothing unless start-up has run, so runInit comes first; otherwise the empty
    // list would say little about reset.
    EXPECT_TRUE(OneTimeProcedure::runInit(100));
    EXPECT_TRUE(OneTimeProcedure::runTerm());
    EXPECT_TRUE(ranNames.empty());
}

// Whether start-up procedures ran is process-wide, so this runs in a fresh process.
TEST(OneTimeProcedureDeathTest, RunTermWithoutRunInitRunsNothingAndAnswersTrue)
{
    // The threadsafe style starts the test program anew for the child, while a plain fork would
    // inherit the start-up state left by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's ranNames cannot be seen from here, so both conditions travel back in the exit
    // code.
    EXPECT_EXIT(
        {
            OneTimeProcedure down(false, &record<kShutdown>, "down", 0);
            const bool answered = OneTimeProcedure::runTerm();
            std::exit(answered && ranNames.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Quelmarsh
