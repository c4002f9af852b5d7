/*
 * Compares CpuInfo's counts with what the system itself reports: the configured processors and
 * this process's affinity mask.
 */
#include "base/cpuinfo.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

namespace Quelmarsh
{
namespace
{

TEST(CpuInfo, CountsTheProcessorsThisProcessMayUse)
{
    CpuInfo info;
    EXPECT_EQ(uint32(sysconf(_SC_NPROCESSORS_CONF)), info.processorCount);
    cpu_set_t set;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof set, &set));
    EXPECT_EQ(uint32(CPU_COUNT(&set)), info.availableProcessors);
    EXPECT_GE(info.availableProcessors, 1u);
    EXPECT_TRUE(info.isProcessorAvailable(0));
    // Indexes run from 0 to the available count less one: with 4 available, 3 passes and 4 fails.
    EXPECT_TRUE(info.isProcessorAvailable(info.availableProcessors - 1));
    EXPECT_FALSE(info.isProcessorAvailable(info.availableProcessors));
}

} // namespace
} // namespace Quelmarsh
