#include "system/threading/jobqueue.h"
#include "system/threading/thread.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace Quelmarsh::Threading
{
namespace JobqueueBench
{
namespace
{

void postAndProcessAll(benchmark::State& state)
{
    JobQueue queue;
    const int64_t count = state.range(0);
    int64_t ran = 0;
    for (auto _ : state)
    {
        for (int64_t i = 0; i < count; ++i)
            queue.post([&ran] { ++ran; });
        queue.processAll();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(postAndProcessAll)->Arg(100000)->Unit(benchmark::kMillisecond);

// Jobs run at once only on the thread that made the worker: the drainer.
class DrainerWorker : public Model::QueueWorkerAdapter
{
public:
    bool canRunNow() override { return isCurrentThread(drainer); }
    std::atomic<ThreadId> drainer{0};
};

// A send from another thread, round trip through a drainer that polls.
void crossThreadSend(benchmark::State& state)
{
    DrainerWorker worker;
    JobQueue queue(&worker);
    std::atomic<bool> stop{false};
    std::thread drainer(
        [&]
        {
            worker.drainer = currentThreadId();
            while (!stop.load(std::memory_order_relaxed))
                if (queue.processOne() == 0) std::this_thread::yield();
        });
    while (worker.drainer == 0)
        std::this_thread::yield();
    int64_t ran = 0;
    for (auto _ : state)
        queue.send([&ran] { ++ran; });
    stop = true;
    drainer.join();
    benchmark::DoNotOptimize(ran);
}
BENCHMARK(crossThreadSend)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace JobqueueBench
} // namespace Quelmarsh::Threading
