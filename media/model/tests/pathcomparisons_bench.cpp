/*
 * Measures comparing neighbouring paths and searching a list for a path it does not hold, both
 * over ten thousand generated paths. The paths are made before the timed loop and released after
 * it, since the vector holds plain pointers that each carry a reference.
 */
#include "media/model/variantvalues.h"

#include "base/fstring.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/listadapter.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace Quelmarsh::QmMedia
{
namespace PathcomparisonsBench
{
namespace
{

constexpr int32 kPathCount = 10000;

// Paths of a library tree: ten volumes, a hundred folders each, ten files per folder.
std::vector<FNPath*> libraryPaths()
{
    std::vector<FNPath*> paths;
    for (int32 i = 0; i < kPathCount; ++i)
    {
        String text;
        // For i = 1234 this gives Disk 4, Folder 023, Sample 1234. Neighbours in the vector always
        // differ in the disk number.
        text.printf("/Volumes/Disk %d/Library/Folder %03d/Sample %d.wav", i % 10, (i / 10) % 100, i);
        // The text was formatted from an 8-bit format string, and fromNativePath takes wide text.
        text.toWideString();
        paths.push_back(FNPath::fromNativePath(text.text16(), kPathFile));
    }
    return paths;
}

void release(std::vector<FNPath*>& paths)
{
    for (FNPath* path : paths)
        path->release();
}

void BM_ComparePaths(benchmark::State& state)
{
    std::vector<FNPath*> paths = libraryPaths();
    for (auto _ : state)
    {
        int32 sum = 0;
        for (std::size_t i = 1; i < paths.size(); ++i)
            sum += comparePaths(paths[i - 1]->asInterface(), paths[i]->asInterface());
        // Uses the sum, so that the compiler cannot drop the comparisons.
        benchmark::DoNotOptimize(sum);
    }
    // Ten thousand paths make 9999 neighbouring pairs.
    state.SetItemsProcessed(state.iterations() * (kPathCount - 1));
    release(paths);
}
BENCHMARK(BM_ComparePaths);

// The worst case: the path sought is not in the list, in another case than any.
void BM_ContainsPath(benchmark::State& state)
{
    std::vector<FNPath*> paths = libraryPaths();
    auto* list = new ListAdapter<IPath>;
    for (FNPath* path : paths)
        list->addItem(path->asInterface());
    // Folders run from 000 to 099, so folder 999 cannot match.
    FNPath* missing = FNPath::fromNativePath(u"/volumes/disk 9/library/folder 999/sample.wav", kPathFile);
    for (auto _ : state)
        benchmark::DoNotOptimize(containsPath(list, missing->asInterface()));
    state.SetItemsProcessed(state.iterations() * kPathCount);
    missing->release();
    list->release();
    release(paths);
}
BENCHMARK(BM_ContainsPath);

} // namespace
} // namespace PathcomparisonsBench
} // namespace Quelmarsh::QmMedia
