#include "framework/services/intvalue.h"

#include "framework/services/tests/valuetestsupport.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh
{
namespace ValueBench
{
namespace
{

// setValue with a new value each time on a value that one dependent follows: queued
// for the next tick (argument 0, one tick per 64 calls) or delivered at once (1).
void setValueWithOneDependent(benchmark::State& state)
{
    const bool immediate = state.range(0) != 0;
    Binding::IntValue value(0, 1 << 20);
    value.setImmediate(immediate);
    Testing::RecordingDependent dependent(value);
    int32 next = 0;
    for (auto _ : state)
    {
        value.setValue(++next & 0xFFFFF);
        if ((next & 63) == 0)
        {
            Testing::tick();
            dependent.updates.clear();
        }
    }
    Testing::tick();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(setValueWithOneDependent)->ArgName("immediate")->Arg(0)->Arg(1);

} // namespace
} // namespace ValueBench
} // namespace Quelmarsh
