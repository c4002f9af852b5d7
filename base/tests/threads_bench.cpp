#include "base/machsemaphore.h"
#include "base/platform/runloop.h"
#include "base/timerclock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace Quelmarsh
{
namespace ThreadsBench
{
namespace
{

using Base::Thread::MachSemaphore;

// One round trip: this thread signals, the partner answers.
void semaphorePingPong(benchmark::State& state)
{
    MachSemaphore ping(0);
    MachSemaphore pong(0);
    std::atomic<bool> done{false};
    std::thread partner(
        [&]
        {
            while (true)
            {
                ping.wait(-1);
                if (done.load()) return;
                pong.signal(1);
            }
        });
    for (auto _ : state)
    {
        ping.signal(1);
        pong.wait(-1);
    }
    done = true;
    ping.signal(1);
    partner.join();
}
BENCHMARK(semaphorePingPong);

// Posting a job from another thread until it has run on the loop.
void postJobToRunLoop(benchmark::State& state)
{
    Platform::RunLoop loop;
    std::thread loopThread([&] { loop.run(); });
    MachSemaphore ran(0);
    for (auto _ : state)
    {
        loop.post([&] { ran.signal(1); });
        ran.wait(-1);
    }
    loop.stop();
    loopThread.join();
}
BENCHMARK(postJobToRunLoop);

void systemTimeMs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(getSystemTimeMs());
}
BENCHMARK(systemTimeMs);

} // namespace
} // namespace ThreadsBench
} // namespace Quelmarsh
