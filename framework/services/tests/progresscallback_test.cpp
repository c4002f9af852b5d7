/*
 * Checks that the process-wide progress callback is called and its result handed back, and that
 * without one the answer is zero.
 */
#include "framework/services/progresscallback.h"

#include <gtest/gtest.h>

namespace Quelmarsh
{
namespace
{

int32 callCount = 0;

int32 countingCallback()
{
    return ++callCount;
}

TEST(ProgressCallback, IsCalledWhenSetAndAnswersZeroWithout)
{
    // The callback is global state, so it's put back at the end for other tests.
    const ProgressCallback saved = getProgressCallback();
    setProgressCallback(nullptr);
    EXPECT_EQ(callProgressCallback(), 0);

    callCount = 0;
    setProgressCallback(&countingCallback);
    EXPECT_EQ(getProgressCallback(), &countingCallback);
    EXPECT_EQ(callProgressCallback(), 1);
    EXPECT_EQ(callProgressCallback(), 2);
    setProgressCallback(saved);
}

} // namespace
} // namespace Quelmarsh
