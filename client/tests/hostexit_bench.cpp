// How long the host program takes to end once it has printed its answer: `obrinet-host
// state DIR` against a running staged server, in a private home. Each iteration times
// from the first byte of the answer to the process's end.

#include "base/tests/programrun.h"
#include "client/connection/platform/addresscheck.h"
#include "remote/endpoint.h"
#include "system/tests/fs_testsupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace HostExitBench
{
namespace
{

using Clock = std::chrono::steady_clock;

// Starts the program with its standard output into `outDescriptor` (or /dev/null) and
// its errors dropped.
pid_t spawn(std::vector<std::string> arguments, int outDescriptor)
{
    const std::string program = arguments.front();
    arguments.erase(arguments.begin());
    const pid_t child = Quelmarsh::Testing::startProgram(program, std::move(arguments), {"/dev/null", "/dev/null", outDescriptor});
    if (child == -1) std::abort();
    return child;
}

int waitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A registered staged server, standing alone in a private home while the benchmark runs.
class ServedHome
{
public:
    ServedHome()
    {
        std::filesystem::create_directories(music);
        if (waitFor(spawn({QM_ZENTROME_PROGRAM, "--registerservice", "--usermode"}, -1)) != 0) std::abort();
        server = spawn({QM_ZENTROME_PROGRAM, "--usermode", "--standalone", "--keeprunning"}, -1);
        const std::string address =
            Platform::addressFilePath(std::string(Zentrome::makeServiceEndpointUrl()));
        const Clock::time_point giveUp = Clock::now() + std::chrono::minutes(2);
        while (!std::filesystem::exists(address))
        {
            if (Clock::now() > giveUp) std::abort();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~ServedHome()
    {
        std::ofstream{home / "data/Quelmarsh/Zentrome.shutdown"};
        waitFor(server);
    }

    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedUserFolders userFolders{home};
    const std::string music = home / "Music";
    pid_t server = -1;
};

void BM_HostStateAnswerToExit(benchmark::State& state)
{
    ServedHome served;
    for (auto _ : state)
    {
        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0) std::abort();
        const pid_t host = spawn({QM_OBRINET_HOST, "state", served.music}, pipeEnds[1]);
        ::close(pipeEnds[1]);
        char first = 0;
        if (::read(pipeEnds[0], &first, 1) != 1) std::abort(); // the answer's first byte
        const Clock::time_point printed = Clock::now();
        char rest[256];
        while (::read(pipeEnds[0], rest, sizeof rest) > 0)
        {
        }
        const int status = waitFor(host);
        const Clock::time_point ended = Clock::now();
        ::close(pipeEnds[0]);
        if (status != 0) state.SkipWithError("the host failed");
        state.SetIterationTime(std::chrono::duration<double>(ended - printed).count());
    }
}
BENCHMARK(BM_HostStateAnswerToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace HostExitBench
} // namespace Quelmarsh::Obrinet
