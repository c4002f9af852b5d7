// A process that returns from main while its scanner threads are busy ends cleanly:
// none of them touches what the process's exit has already destroyed.

#include "base/tests/programrun.h"
#include "media/service/scanning/tests/scanningtestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

TEST(ExitWhileScanning, ReturningFromMainDuringAScanEndsTheProcessCleanlyEveryTime)
{
    IsolatedWorld world;
    const std::string tree = world.root.path + "/tree/Library";
    makeWavTree(tree, 30, 100);
    const std::string out = world.root.path + "/out.txt";
    const std::string err = world.root.path + "/err.txt";
    int scanning = 0;
    for (int run = 1; run <= 20; ++run)
    {
        const Quelmarsh::Testing::ProgramRun result =
            Quelmarsh::Testing::runProgram(QM_EXIT_WHILE_SCANNING, {tree}, out, err, std::chrono::minutes(1));
        ASSERT_EQ(0, result.exitCode) << "run " << run << ":\n" << result.err;
        if (result.out == "scanning\n") ++scanning;
    }
    // The later runs rescan what the earlier ones stored; most still find work queued.
    EXPECT_GT(scanning, 10);
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
