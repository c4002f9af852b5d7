/*
 * Checks the object through which a long task reports progress, text and state, and learns of a
 * cancel. The hook holds no progress or text value itself: a subclass supplies them, and reports
 * are clamped to the range of its progress value. Totals beyond 32 bits are scaled by a divisor
 * that the task gets back. The cancel flag is the caller's variable, which the hook only points
 * to.
 */
#include "framework/services/progresshook.h"

#include "framework/services/intvalue.h"
#include "framework/services/stringvalue.h"
#include "framework/services/tests/valuetestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Quelmarsh
{
namespace
{

// Records what setTotal64 passes to the overridden setMax; the -1 shows when it was never called.
class MaximumHook : public ProgressHook
{
public:
    void setMax(int32 value) override { maximum = value; }
    int32 maximum = -1;
};

TEST(ProgressHook, TotalScalesDownByPowersOfTen)
{
    struct Case
    {
        int64 total;
        int32 divisor;
        int32 maximum;
    };
    // The divisor grows tenfold until the quotient fits in 32 bits, and remainders are dropped.
    // For 30000000000 a divisor of 10 leaves 3000000000, still above 2147483647, so 100 is used
    // and the maximum is 300000000.
    const Case cases[] = {
        {0, 1, 0},
        {2147483647, 1, 2147483647},
        {2147483648LL, 10, 214748364},
        {5000000000LL, 10, 500000000},
        {30000000000LL, 100, 300000000},
        // Beyond what a 32-bit divisor can bring down: the largest divisor, the
        // largest maximum, never a division by zero.
        {INT64_MAX, 1000000000, 2147483647},
    };
    for (const Case& c : cases)
    {
        auto* hook = new MaximumHook;
        EXPECT_EQ(hook->setTotal64(c.total), c.divisor) << c.total;
        EXPECT_EQ(hook->getDivisor(), c.divisor) << c.total;
        EXPECT_EQ(hook->maximum, c.maximum) << c.total;
        hook->release();
    }
}

// A hook whose subclass provides the values, as a display's hook does.
class ValueHook : public ProgressHook
{
public:
    // Members are constructed before this body runs, so the pointers handed over refer to finished
    // values.
    ValueHook()
    {
        setProgressValue(&progress);
        setTextValue(&text);
    }

    // The values live in the hook; the last release runs this destructor.
    Binding::IntValue progress{0, 100};
    Binding::StringValue text;
};

TEST(ProgressHook, ReportsReachTheSubclassesValues)
{
    auto* hook = new ValueHook;
    hook->setMin(10);
    hook->setMax(50);
    // Above the maximum, so 50 is stored.
    hook->setValue(60);
    EXPECT_EQ(hook->progress.getMin(), 10);
    EXPECT_EQ(hook->progress.getMax(), 50);
    EXPECT_EQ(hook->getValue(), 50);

    hook->setMax(100);
    hook->setValue(98);
    // 98 plus 5 would be 103, so the value stops at 100.
    hook->addValue(5);
    EXPECT_EQ(hook->progress.getValue(), 100) << "clamped to the range";
    hook->setValue(0);
    hook->addValue(INT32_MAX);
    // Adding INT32_MAX to a value above zero doesn't fit in 32 bits; a sum that wrapped round
    // would turn negative and land at the minimum instead.
    hook->addValue(INT32_MAX);
    EXPECT_EQ(hook->getValue(), 100) << "no overflow on the way";

    hook->setText(u"Copying");
    EXPECT_EQ(Testing::utf8Of(hook->text.getString()), "Copying");
    hook->release();
}

TEST(ProgressHook, TheTotalSetsTheProgressValuesMaximum)
{
    struct Case
    {
        int64 total;
        int32 divisor;
        int32 maximum;
    };
    // The same scaling, now through the hook's own setMax down to the real progress value.
    const Case cases[] = {
        {2147483647, 1, 2147483647},
        {2147483648LL, 10, 214748364},
        {30000000000LL, 100, 300000000},
    };
    for (const Case& c : cases)
    {
        auto* hook = new ValueHook;
        EXPECT_EQ(hook->setTotal64(c.total), c.divisor) << c.total;
        EXPECT_EQ(hook->progress.getMax(), c.maximum) << c.total;
        hook->release();
    }
}

TEST(ProgressHook, TheSameTextStillTellsTheTextValuesTarget)
{
    auto* hook = new ValueHook;
    Testing::RecordingTarget target;
    hook->text.setTarget(&target, 0, false);
    hook->setText(u"step");
    hook->setText(u"step");
    // Two notices for two calls, although the second changed nothing.
    EXPECT_EQ(target.told, 2);
    EXPECT_EQ(Testing::utf8Of(hook->text.getString()), "step");
    // The target is a local of the test, so it's detached before the hook goes.
    hook->text.setTarget(nullptr, 0, false);
    hook->release();
}

TEST(ProgressHook, TheStateIsAnObservableValue)
{
    auto* hook = new ProgressHook;
    Binding::Value* state = hook->getStateValue();
    ASSERT_NE(state, nullptr);
    EXPECT_FALSE(hook->getState());
    hook->setState(5);
    EXPECT_TRUE(hook->getState());
    // Any nonzero state is stored as 1, so the 5 isn't kept.
    EXPECT_EQ(state->getValue(), 1);
    hook->setState(0);
    EXPECT_FALSE(hook->getState());
    hook->release();
}

TEST(ProgressHook, CancelFlagBelongsToTheCaller)
{
    auto* hook = new ProgressHook;
    EXPECT_FALSE(hook->isCanceled());
    // With no flag set there is nothing to raise, and null tells the caller so.
    EXPECT_EQ(hook->cancel(), nullptr);

    bool flag = false;
    // Only the address is kept, so the flag must live until it's replaced or unset.
    hook->setCancelFlag(&flag);
    EXPECT_FALSE(hook->isCanceled());
    flag = true;
    EXPECT_TRUE(hook->isCanceled()) << "the caller's own flag counts without a call on the hook";
    flag = false;
    EXPECT_EQ(hook->cancel(), &flag);
    EXPECT_TRUE(flag);
    hook->setCancelFlag(nullptr);
    // The flag is still true; without its address the hook no longer sees it.
    EXPECT_FALSE(hook->isCanceled());
    hook->release();
}

TEST(ProgressHook, RunsNestAndStateIsKept)
{
    auto* hook = new ProgressHook;
    EXPECT_FALSE(hook->isRunning());
    hook->beginRun();
    hook->beginRun();
    hook->endRun();
    // Runs are counted: two begins and one end leave one open.
    EXPECT_TRUE(hook->isRunning());
    hook->endRun();
    EXPECT_FALSE(hook->isRunning());
    hook->setState(1);
    EXPECT_TRUE(hook->getState());
    // Without a progress value every report is ignored.
    hook->setValue(5);
    hook->addValue(5);
    EXPECT_EQ(hook->getValue(), 0);
    hook->release();
}

TEST(ProgressHook, ACancelFromAnotherThreadIsSeen)
{
    auto* hook = new ProgressHook;
    bool flag = false;
    hook->setCancelFlag(&flag);
    // Holds the canceller back until the main thread is about to poll, so the cancel comes close
    // to the polling.
    std::atomic<bool> polling{false};
    std::thread canceller(
        [&]
        {
            while (!polling.load())
                std::this_thread::yield();
            hook->cancel();
        });
    polling.store(true);
    // The deadline turns a cancel that is never seen into a failed check instead of an endless
    // loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hook->isCanceled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The other thread uses the hook, so it must have ended before the release.
    canceller.join();
    EXPECT_TRUE(hook->isCanceled());
    hook->release();
}

} // namespace
} // namespace Quelmarsh
