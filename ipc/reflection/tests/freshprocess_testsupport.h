#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace Quelmarsh::RTK
{

// Cases that need a table nobody has touched run in a re-executed copy of this binary;
// a failed check names itself on stderr and ends the child with 1.
#define CHECK_IN_CHILD(condition)                                                                            \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
        {                                                                                                    \
            std::fprintf(stderr, "failed: %s\n", #condition);                                                \
            std::_Exit(1);                                                                                   \
        }                                                                                                    \
    } while (false)

inline void inFreshProcess(void (*checks)())
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            checks();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace Quelmarsh::RTK
