// A process that returns from main while its scanner threads are busy ends cleanly:
// none of them touches what the process's exit has already destroyed.

#include "base/tests/programrun.h"
#include "media/service/scanning/tests/scanningtestsupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

// kFolders folders of kFilesPerFolder empty ".wav" files below the folder.
void makeTree(const std::string& tree)
{
    constexpr int kFolders = 30;
    constexpr int kFilesPerFolder = 100;
    for (int folder = 0; folder < kFolders; ++folder)
    {
        const std::string path = tree + "/Kit " + std::to_string(folder);
        std::filesystem::create_directories(path);
        for (int file = 0; file < kFilesPerFolder; ++file)
        {
            const std::string name = path + "/Loop " + std::to_string(file) + ".wav";
            const int descriptor = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
            if (descriptor >= 0) ::close(descriptor);
        }
    }
}

TEST(ExitWhileScanning, ReturningFromMainDuringAScanEndsTheProcessCleanlyEveryTime)
{
    IsolatedWorld world;
    const std::string tree = world.root.path + "/tree/Library";
    makeTree(tree);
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
