#include "media/service/varnholdstate.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::QmMedia
{
namespace VarnholdstateBench
{
namespace
{

// The cost every gated facade call pays: one query of the running machine.
void singletonQueries(benchmark::State& state)
{
    VarnholdState& machine = VarnholdState::instance();
    machine.reset();
    machine.onCreateDone();
    machine.onSetupDone();
    machine.onBackendSetupDone();
    for (auto _ : state)
        benchmark::DoNotOptimize(machine.isActive());
    machine.reset();
}
BENCHMARK(singletonQueries)->Iterations(10'000'000);

} // namespace
} // namespace VarnholdstateBench
} // namespace Quelmarsh::QmMedia
