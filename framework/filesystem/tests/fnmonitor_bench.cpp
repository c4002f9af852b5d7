#include "framework/filesystem/pathchanges/fnmonitor.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh
{
namespace FnmonitorBench
{
namespace
{

// A path tested against every filter of a long list, as the observer does for each
// change: no filter matches, so every list is walked to its end.
void isExcludedOverManyFilters(benchmark::State& state)
{
    FNMonitor monitor;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
    {
        const std::string text = "/Volumes/Data/Skipped" + std::to_string(i) + "/*";
        const std::u16string pattern(text.begin(), text.end());
        monitor.addExcludeFilter(pattern.c_str(), i % 4 == 0);
        if (i % 8 == 0) monitor.addIncludeFilter((pattern + u".wav").c_str());
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(monitor.isExcluded(u"/Volumes/Data/Samples/Drums/Kick 01.wav"));
}
BENCHMARK(isExcludedOverManyFilters)->Arg(100)->Arg(500);

} // namespace
} // namespace FnmonitorBench
} // namespace Quelmarsh
