/*
 * Measures how fast the update hub reaches dependents, directly and through its queue. Both
 * benchmarks register everything before the timed loop and unregister it before the hub and the
 * local objects go away.
 */
#include "base/updatehandler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace Quelmarsh
{
namespace UpdatehandlerBench
{
namespace
{

struct Counter : FObject
{
    void update(FUnknown*, int32) override { ++calls; }
    int64 calls = 0;
};

void triggerUpdates(benchmark::State& state)
{
    auto* hub = new UpdateHandler;
    FObject subject;
    std::vector<Counter> dependents(size_t(state.range(0)));
    for (Counter& dependent : dependents)
        hub->addDependent(&subject, &dependent);
    for (auto _ : state)
        benchmark::DoNotOptimize(hub->triggerUpdates(&subject, IDependent::kChanged));
    // Items are single dependent calls, so the rates compare across sizes: 5 iterations with 100
    // dependents count as 500.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    hub->removeDependent(&subject, nullptr);
    hub->release();
}
BENCHMARK(triggerUpdates)->Arg(1)->Arg(100)->Arg(2000);

void drainDeferredUpdates(benchmark::State& state)
{
    auto* hub = new UpdateHandler;
    std::vector<FObject> objects(size_t(state.range(0)));
    Counter dependent;
    for (FObject& object : objects)
        hub->addDependent(&object, &dependent);
    for (auto _ : state)
    {
        // Queuing is timed together with the drain, as each iteration needs a newly filled queue.
        for (FObject& object : objects)
            hub->deferUpdates(&object, IDependent::kChanged);
        hub->triggerDeferredUpdates();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // A null object removes the dependent from every object at once.
    hub->removeDependent(nullptr, &dependent);
    hub->release();
}
BENCHMARK(drainDeferredUpdates)->Arg(1000);

} // namespace
} // namespace UpdatehandlerBench
} // namespace Quelmarsh
