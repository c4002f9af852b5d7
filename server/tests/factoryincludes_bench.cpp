#include "server/factoryincludes.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh::Zentrome
{
namespace FactoryincludesBench
{
namespace
{

// A path ten folders deep; the number goes into every level so that no two share a parent.
std::string tenLevels(int number)
{
    std::string path;
    for (int level = 0; level < 10; ++level)
        path += "/Level" + std::to_string(level) + "_" + std::to_string(number);
    return path;
}

// The include's test of a ten-level path against a memory of 100 000 factory scans: half
// the tested paths lie below a remembered folder (found at the first parent), half are
// new (every parent looked up).
void FactoryIncludeTestOverOneHundredThousandScans(benchmark::State& state)
{
    constexpr int kRemembered = 100000;
    FactoryIncludeMemory memory;
    for (int number = 0; number < kRemembered; ++number)
        memory.coversAndRemember(tenLevels(number));
    std::vector<std::string> tested;
    for (int number = 0; number < 1000; ++number)
        tested.push_back(tenLevels(number % 2 ? number : kRemembered + number) + "/file.wav");

    for (auto _ : state)
        for (const std::string& path : tested)
            benchmark::DoNotOptimize(memory.covers(path));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(tested.size()));
}
BENCHMARK(FactoryIncludeTestOverOneHundredThousandScans);

} // namespace
} // namespace FactoryincludesBench
} // namespace Quelmarsh::Zentrome
