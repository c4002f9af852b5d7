#include "client/dispatch/tests/bandprovider.h"
#include "client/dispatch/threadmanager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace Quelmarsh::Dispatcher::Detail
{
namespace ThreadmanagerBench
{
namespace
{

constexpr int kTinyTasks = 1000000;

void waitFor(const std::atomic<int>& count, int target)
{
    while (count.load(std::memory_order_acquire) != target)
        std::this_thread::yield();
}

// One producer pushes a million tasks into band 0's global queue; the time runs
// until the pool has run them all.
void tinyTasksThroughThePool(benchmark::State& state)
{
    Testing::BandProvider bands;
    ThreadManager pool("bench", static_cast<uint32>(state.range(0)), 0);
    pool.start(&bands);
    for (auto _ : state)
    {
        std::atomic<int> ran{0};
        for (int i = 0; i < kTinyTasks; ++i)
            bands.push(pool, 0, [&ran] { ran.fetch_add(1, std::memory_order_release); });
        waitFor(ran, kTinyTasks);
    }
    pool.stop();
    state.SetItemsProcessed(state.iterations() * kTinyTasks);
}
BENCHMARK(tinyTasksThroughThePool)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime();

// From the push until the task has run, with every thread of the pool asleep before.
void oneTaskIntoAnIdlePool(benchmark::State& state)
{
    Testing::BandProvider bands;
    ThreadManager pool("idle", 1, 0);
    pool.start(&bands);
    for (auto _ : state)
    {
        state.PauseTiming();
        while (pool.pendingTaskCount() != 0 || pool.threadStorage(0)->busySince.load() != 0)
            std::this_thread::yield();
        std::atomic<int> ran{0};
        state.ResumeTiming();
        bands.push(pool, 0, [&ran] { ran.fetch_add(1, std::memory_order_release); });
        waitFor(ran, 1);
    }
    pool.stop();
}
BENCHMARK(oneTaskIntoAnIdlePool)->Iterations(1000)->UseRealTime();

} // namespace
} // namespace ThreadmanagerBench
} // namespace Quelmarsh::Dispatcher::Detail
