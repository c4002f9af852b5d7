#include "framework/services/attributeslot.h"

#include "base/fstring.h"
#include "framework/services/fidattribute.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace AttributeslotBench
{
namespace
{

// Looks every name up once in a slot of the given number of names.
void findByName(benchmark::State& state)
{
    const auto count = static_cast<int32>(state.range(0));
    std::vector<std::string> names;
    AttributeSlot::Slot slot = nullptr;
    for (int32 i = 0; i < count; ++i)
    {
        names.push_back("attribute" + std::to_string(i * 7919 % 100003));
        AttributeSlot::setInt(slot, names.back().c_str(), i);
    }
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(AttributeSlot::find(slot, name.c_str()));
    state.SetItemsProcessed(state.iterations() * count);
    AttributeSlot::release(slot);
}
BENCHMARK(findByName)->Arg(1000);

} // namespace
} // namespace AttributeslotBench
} // namespace Quelmarsh
