#include "media/service/scanning/tests/scanbenchworld.h"
#include "media/service/varnholdinstance.h"

#include <benchmark/benchmark.h>

#include <vector>

// Scan-state queries and medium lookups through the host's interface over the folder
// scan's tree of 100 000 files, scanned once before the first measurement.
namespace Quelmarsh::QmMedia::MediaService
{
namespace FacadelookupsBench
{
namespace
{

using Testing::ScanBenchWorld;

// The world with its tree scanned; null (the state skipped) when it cannot be had.
ScanBenchWorld* scannedWorld(benchmark::State& state)
{
    ScanBenchWorld& world = ScanBenchWorld::instance();
    if (!world.ready())
    {
        state.SkipWithError(world.failure().c_str());
        return nullptr;
    }
    if (!world.scannedOnce)
    {
        if (!world.include(false))
        {
            state.SkipWithError("the writer did not finish");
            return nullptr;
        }
        world.scannedOnce = true;
    }
    return &world;
}

void BM_GetScanStateThroughTheHostInterface(benchmark::State& state)
{
    ScanBenchWorld* world = scannedWorld(state);
    if (!world) return;
    std::vector<IPtr<IPath>> folders;
    for (int folder = 0; folder < ScanBenchWorld::kFolders; ++folder)
        folders.push_back(Testing::folderPath(world->treePath() + "/Kit " + std::to_string(folder)));
    IVarnhold* varnhold = VarnholdInstance::getVarnhold();
    size_t next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(varnhold->getScanState(folders[next++ % folders.size()], nullptr));
}
BENCHMARK(BM_GetScanStateThroughTheHostInterface);

void BM_LookupMediumThroughTheHostInterface(benchmark::State& state)
{
    ScanBenchWorld* world = scannedWorld(state);
    if (!world) return;
    // A file of every folder, spread over the folders' files.
    std::vector<IPtr<FNPath>> files;
    for (int folder = 0; folder < ScanBenchWorld::kFolders; ++folder)
        files.push_back(owned(
            FNPath::newFromUtf8(world->filePath(folder, folder * 7 % ScanBenchWorld::kFilesPerFolder))));
    IVarnhold* varnhold = VarnholdInstance::getVarnhold();
    size_t next = 0;
    for (auto _ : state)
    {
        IPtr<IMedium> medium = owned(varnhold->lookupMedium(files[next++ % files.size()]->asInterface()));
        if (!medium) state.SkipWithError("a scanned file has no medium");
    }
}
BENCHMARK(BM_LookupMediumThroughTheHostInterface)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace FacadelookupsBench
} // namespace Quelmarsh::QmMedia::MediaService
