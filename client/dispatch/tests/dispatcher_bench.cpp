#include "client/dispatch/dispatcher.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace Quelmarsh::Dispatcher::Detail
{
namespace DispatcherBench
{
namespace
{

constexpr int kAsyncCalls = 1000000;
constexpr int kSyncRoundTrips = 10000;
constexpr uint64 kApplyIndexes = 1000000;

// A million async calls into band 0's global queue; the time runs until all have run.
void asyncCalls(benchmark::State& state)
{
    Dispatcher dispatcher("bench", 4, 0);
    for (auto _ : state)
    {
        std::atomic<int> ran{0};
        for (int i = 0; i < kAsyncCalls; ++i)
            dispatcher.async(dispatcher.getGlobalQueue(0),
                             [&ran] { ran.fetch_add(1, std::memory_order_release); });
        while (ran.load(std::memory_order_acquire) != kAsyncCalls)
            std::this_thread::yield();
    }
    state.SetItemsProcessed(state.iterations() * kAsyncCalls);
}
BENCHMARK(asyncCalls)->Iterations(1)->UseRealTime();

// Round trips to a serial queue: each sync waits until its function has run there.
void syncRoundTrips(benchmark::State& state)
{
    Dispatcher dispatcher("bench", 2, 0);
    QueueHandle* queue = dispatcher.createQueue("serial", 0, 0);
    const Function nothing = [] {};
    for (auto _ : state)
    {
        for (int i = 0; i < kSyncRoundTrips; ++i)
            dispatcher.sync(queue, nothing);
    }
    dispatcher.releaseQueue(queue);
    state.SetItemsProcessed(state.iterations() * kSyncRoundTrips);
}
BENCHMARK(syncRoundTrips)->Iterations(1)->UseRealTime();

// A million indexes over a concurrent queue with 1 and with 8 workers.
void applyOverAMillionIndexes(benchmark::State& state)
{
    Dispatcher dispatcher("bench", static_cast<uint32>(state.range(0)), 0);
    QueueHandle* queue = dispatcher.createQueue("concurrent", 1, 0);
    while (dispatcher.master().liveThreadCount() != state.range(0))
        std::this_thread::yield();
    std::atomic<uint64> sum{0};
    for (auto _ : state)
    {
        dispatcher.apply(queue, nullptr, kApplyIndexes,
                         [&sum](uint64 index, const std::shared_ptr<IApplyContext>&)
                         { sum.fetch_add(index, std::memory_order_relaxed); });
    }
    benchmark::DoNotOptimize(sum.load());
    dispatcher.releaseQueue(queue);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kApplyIndexes));
}
BENCHMARK(applyOverAMillionIndexes)->Arg(1)->Arg(8)->Iterations(3)->UseRealTime();

} // namespace
} // namespace DispatcherBench
} // namespace Quelmarsh::Dispatcher::Detail
