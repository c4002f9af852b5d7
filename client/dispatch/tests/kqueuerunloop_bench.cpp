#include "client/dispatch/kqueuerunloop.h"

#include "system/threading/semaphore.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Quelmarsh::Dispatcher::Detail
{
namespace KqueuerunloopBench
{
namespace
{

// One thread wakes, the run thread answers; the waker waits for the answer
// before the next wake-up, so no wake-up merges with another.
void wakeRunRoundTrips(benchmark::State& state)
{
    auto loop = KQueueRunLoop::create();
    auto answered = Threading::Semaphore::create(0);
    loop->run(0); // the wake-up every new loop starts with
    const int64_t count = state.range(0);
    for (auto _ : state)
    {
        std::thread waker(
            [&]
            {
                for (int64_t i = 0; i < count; ++i)
                {
                    loop->wake();
                    answered->wait(Threading::kWaitForever);
                }
            });
        for (int64_t i = 0; i < count; ++i)
        {
            benchmark::DoNotOptimize(loop->run(-1));
            answered->signal(1);
        }
        waker.join();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(wakeRunRoundTrips)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 64-byte write on one end of a socket pair and a 64-byte read on the other,
// both completed by the run loop.
void readWritePairs(benchmark::State& state)
{
    auto loop = KQueueRunLoop::create();
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
    {
        state.SkipWithError("no socket pair");
        return;
    }
    auto* writer = loop->openIOChannel(ends[0], 2, AsyncIO::Channel::kAccessWriteOnly);
    auto* reader = loop->openIOChannel(ends[1], 2, AsyncIO::Channel::kAccessReadOnly);
    char outgoing[64] = {};
    char incoming[64];
    const int64_t count = state.range(0);
    for (auto _ : state)
    {
        for (int64_t i = 0; i < count; ++i)
        {
            int done = 0;
            loop->asyncWrite({writer, outgoing, sizeof outgoing},
                             [&](const AsyncIO::WriteResponse&) { ++done; });
            loop->asyncRead({reader, incoming, sizeof incoming},
                            [&](const AsyncIO::ReadResponse&) { ++done; });
            while (done < 2)
                loop->run(0);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    close(ends[0]);
    close(ends[1]);
}
BENCHMARK(readWritePairs)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace KqueuerunloopBench
} // namespace Quelmarsh::Dispatcher::Detail
