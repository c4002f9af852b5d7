// Hosts that send commands in steady streams, against one staged server whose work is
// crowded onto one processor beside two busy loops, as on a machine that renders audio
// beside it: the server's threads are cut off at any point, and one host's start meets
// another's end of its set-up in every order. Every command must be answered in time,
// and the server must still answer once the streams have stopped.

#include "base/tests/programrun.h"
#include "client/connection/platform/addresscheck.h"
#include "remote/endpoint.h"
#include "server/tests/shortwav.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace HostStreamsTest
{
namespace
{

using namespace std::chrono_literals;
using Quelmarsh::Testing::fileText;
using Quelmarsh::Testing::ProgramRun;
using Quelmarsh::Testing::runProgram;
using Quelmarsh::Testing::startProgram;

constexpr int kHostLoops = 6;
constexpr auto kStreamTime = 60s;
// What one command may take on the crowded processor; a wedged server answers never.
constexpr auto kCommandLimit = 60s;

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string userAddressFile()
{
    return Platform::addressFilePath(std::string(Zentrome::makeServiceEndpointUrl()));
}

// The last processor this process may run on.
int lastProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) last = cpu;
    return last;
}

// A child that spins on the processor until it is killed, or until this process ends.
pid_t startBusyLoop(int cpu)
{
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof(set), &set);
    volatile unsigned spin = 0;
    for (;;)
    {
        const unsigned next = spin + 1;
        spin = next;
    }
}

class HostStreams : public ::testing::Test
{
protected:
    HostStreams()
    {
        // The trees live outside /tmp, which the library never shows below its top.
        std::filesystem::create_directories(std::string(QM_BUILD_FOLDER) + "/e2e-trees");
        std::string pattern = std::string(QM_BUILD_FOLDER) + "/e2e-trees/streams-XXXXXX";
        trees = ::mkdtemp(pattern.data()) ? pattern : std::string();
        for (const char* kit : {"One", "Two"})
            for (const char* name :
                 {"Kick 1.wav", "Kick 2.wav", "Snare.wav", "Hat.wav", "Pad.wav", "Bass.wav"})
            {
                std::filesystem::create_directories(trees + "/" + kit);
                Zentrome::Testing::writeShortWav(trees + "/" + kit + "/" + name);
            }
        // The server writes its log while its folder exists; the lines help tell a wedge.
        std::filesystem::create_directories(home / "data/Quelmarsh/Zentrome/Logs/Server");
    }
    ~HostStreams() override
    {
        for (const pid_t pid : started)
            if (::kill(pid, 0) == 0)
            {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        std::error_code ignored;
        std::filesystem::remove_all(trees, ignored);
    }

    ProgramRun host(std::vector<std::string> arguments, std::chrono::milliseconds limit = kCommandLimit)
    {
        const std::string name = std::to_string(runs++);
        return runProgram(QM_OBRINET_HOST, std::move(arguments), home / ("out-" + name),
                          home / ("err-" + name), limit);
    }

    // Registers the staged server for the user and starts it, standing alone and kept
    // running, on the one processor; waits until it serves.
    void startCrowdedServer(int cpu)
    {
        const std::string registry = std::filesystem::canonical(QM_ZENTROME_PROGRAM).string();
        const ProgramRun registered = runProgram(registry, {"--registerservice", "--usermode"},
                                                 home / "register-out", home / "register-err");
        ASSERT_EQ(0, registered.exitCode) << registered.err;
        serverPid = startProgram(
            "/usr/bin/taskset",
            {"-c", std::to_string(cpu), QM_ZENTROME_PROGRAM, "--usermode", "--standalone", "--keeprunning"},
            "/dev/null", home / "server-err");
        ASSERT_GT(serverPid, 0);
        started.push_back(serverPid);
        ASSERT_TRUE(waitUntil([] { return std::filesystem::exists(userAddressFile()); }, 180s))
            << fileText(home / "server-err");
    }

    // Stops the server through the shutdown marker; its exit status, or -1.
    int stopServer()
    {
        std::ofstream{home / "data/Quelmarsh/Zentrome.shutdown"};
        int status = 0;
        if (!waitUntil([&] { return ::waitpid(serverPid, &status, WNOHANG) == serverPid; }, 120s)) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // One host loop: commands picked at random one after the other until the end.
    void hostLoop(unsigned seed, std::chrono::steady_clock::time_point end)
    {
        std::mt19937 pick(seed);
        while (std::chrono::steady_clock::now() < end)
        {
            const std::string kit = trees + (pick() % 2 ? "/One" : "/Two");
            std::vector<std::string> command;
            switch (pick() % 4)
            {
            case 0:
                command = {"browse", kit};
                break;
            case 1:
                command = {"search", kit, "FileName contains Snare"};
                break;
            case 2:
                command = {"state", kit};
                break;
            default:
                command = {"tag", kit + "/Pad.wav", "MediaRating=" + std::to_string(pick() % 5 + 1)};
                break;
            }
            const auto began = std::chrono::steady_clock::now();
            const ProgramRun run = host(command);
            const auto took = std::chrono::steady_clock::now() - began;
            std::lock_guard guard(resultsLock);
            ++commands;
            longest = std::max(longest, took);
            if (run.exitCode != 0)
                failures << command[0] << " " << command[1] << ": exit " << run.exitCode << " after "
                         << std::chrono::duration_cast<std::chrono::seconds>(took).count()
                         << " s: " << run.err.substr(0, 200) << "\n";
        }
    }

    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedUserFolders userFolders{home};
    std::string trees;
    pid_t serverPid = -1;
    std::vector<pid_t> started;
    std::atomic<int> runs{0};
    std::mutex resultsLock;
    int commands = 0;
    std::chrono::steady_clock::duration longest{};
    std::ostringstream failures;
};

TEST_F(HostStreams, EveryCommandOfHostsInStreamsIsAnsweredOnACrowdedProcessor)
{
    ASSERT_TRUE(waitUntil([] { return !std::filesystem::exists(userAddressFile()); }, 120s))
        << "another server serves " << userAddressFile();
    const int cpu = lastProcessor();
    ASSERT_NO_FATAL_FAILURE(startCrowdedServer(cpu));
    // The first browse of each kit scans it.
    for (const char* kit : {"/One", "/Two"})
    {
        const ProgramRun scan = host({"browse", trees + kit}, 180s);
        ASSERT_EQ(0, scan.exitCode) << scan.err;
    }

    for (int loop = 0; loop < 2; ++loop)
    {
        const pid_t busy = startBusyLoop(cpu);
        ASSERT_GT(busy, 0);
        started.push_back(busy);
    }
    const auto end = std::chrono::steady_clock::now() + kStreamTime;
    std::vector<std::thread> loops;
    for (int loop = 0; loop < kHostLoops; ++loop)
        loops.emplace_back([this, loop, end] { hostLoop(unsigned(loop) * 7919u + 1u, end); });
    for (std::thread& loop : loops)
        loop.join();

    EXPECT_GT(commands, kHostLoops);
    EXPECT_EQ(failures.str(), "") << commands << " commands";
    EXPECT_LT(longest, kCommandLimit);
    const ProgramRun after = host({"search", trees + "/One", "FileName contains Kick"});
    EXPECT_EQ(0, after.exitCode) << "the server answers after the streams: " << after.err;
    EXPECT_EQ(0, stopServer());
}

} // namespace
} // namespace HostStreamsTest
} // namespace Quelmarsh::Obrinet
