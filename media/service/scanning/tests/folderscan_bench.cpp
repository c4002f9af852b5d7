#include "media/service/scanning/tests/scanbenchworld.h"

#include <benchmark/benchmark.h>

// The folder scan of a large tree into a real database: the first scan and a forced
// rescan of the unchanged tree.
namespace Quelmarsh::QmMedia::MediaService
{
namespace FolderscanBench
{
namespace
{

using Testing::ScanBenchWorld;

void BM_FirstScanOfALargeTree(benchmark::State& state)
{
    ScanBenchWorld& world = ScanBenchWorld::instance();
    if (!world.ready() || world.scannedOnce)
    {
        state.SkipWithError(world.ready() ? "the tree is scanned already" : world.failure().c_str());
        return;
    }
    for (auto _ : state)
        if (!world.include(false)) state.SkipWithError("the writer did not finish");
    world.scannedOnce = true;
}
BENCHMARK(BM_FirstScanOfALargeTree)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForcedRescanOfAnUnchangedLargeTree(benchmark::State& state)
{
    ScanBenchWorld& world = ScanBenchWorld::instance();
    if (!world.ready())
    {
        state.SkipWithError(world.failure().c_str());
        return;
    }
    if (!world.scannedOnce)
    {
        world.include(false);
        world.scannedOnce = true;
    }
    for (auto _ : state)
        if (!world.include(true)) state.SkipWithError("the writer did not finish");
}
BENCHMARK(BM_ForcedRescanOfAnUnchangedLargeTree)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace FolderscanBench
} // namespace Quelmarsh::QmMedia::MediaService
