#include "client/dispatch/concurrentqueue.h"
#include "client/dispatch/objectpool.h"
#include "client/dispatch/task.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace Quelmarsh::Dispatcher::Detail
{
namespace QueueBench
{
namespace
{

constexpr int64_t kPairs = 1000000;

// One queue shared by every thread of a run; each thread pushes its own task and
// takes whichever task comes first.
void pushAndTake(benchmark::State& state)
{
    static ConcurrentQueueWithoutBarriers queue("bench");
    Task task([] {}, false, false);
    int64_t taken = 0;
    for (auto _ : state)
    {
        queue.push(&task);
        if (Task* next = queue.nextTask())
        {
            queue.taskDone(*next);
            ++taken;
        }
    }
    // Leave nothing behind that points at this thread's task.
    while (Task* next = queue.nextTask())
        queue.taskDone(*next);
    state.counters["taken"] = static_cast<double>(taken);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(pushAndTake)->Threads(1)->Iterations(kPairs)->UseRealTime();
BENCHMARK(pushAndTake)->Threads(4)->Iterations(kPairs / 4)->UseRealTime();
BENCHMARK(pushAndTake)->Threads(8)->Iterations(kPairs / 8)->UseRealTime();

void poolAllocateAndDeallocate(benchmark::State& state)
{
    ObjectPool pool;
    for (auto _ : state)
    {
        pool.deallocate(pool.allocate(kTaskBlockSize));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(poolAllocateAndDeallocate)->Iterations(kPairs);

} // namespace
} // namespace QueueBench
} // namespace Quelmarsh::Dispatcher::Detail
