/*
 * Measures two costs of browsing a large library: testing listed items against the browse rules,
 * and watching and unwatching many paths. Both build their paths before the timed loop and release
 * them after it, so that making paths is not measured. The first also puts a fake file system in
 * place before it creates the states.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/browsestates.h"
#include "media/model/pathwatchregistry.h"
#include "media/model/tests/fakenativefiles.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace BrowsingBench
{
namespace
{

// Spreads the folders over packs of a hundred: number 250 becomes "Pack 2/Folder 250". The caller
// owns one reference to each path and gives it back through releaseAll.
std::vector<FNPath*> libraryFolders(size_t count)
{
    std::vector<FNPath*> folders;
    folders.reserve(count);
    for (size_t i = 0; i < count; ++i)
        folders.push_back(FNPath::newFolderFromUtf8(
            "/Volumes/Studio/Library/Pack " + std::to_string(i / 100) + "/Folder " + std::to_string(i)));
    return folders;
}

void releaseAll(std::vector<FNPath*>& paths)
{
    for (FNPath* path : paths)
        path->release();
}

// The test the service makes of every item of a folder listing: lists, hidden flag
// and the library folder, no disk.
void isBrowsableOfListedItems(benchmark::State& state)
{
    Testing::FakeNativeFiles files;
    files.volumes = {{"/", 2}};
    Testing::ScopedNativeFiles scope(files);
    auto* states = new MediaService::BrowseStates;
    for (int i = 0; i < 20; ++i)
    {
        // None of these entries matches a listed item, so no item is settled early by a hit in the
        // lists.
        states->neverShow(FNPath::newFolderFromUtf8("/Volumes/Studio/Skipped " + std::to_string(i)));
        states->neverHide(FNPath::newFolderFromUtf8("/Volumes/Studio/.Kept " + std::to_string(i)));
    }
    auto items = libraryFolders(1000);
    for (auto _ : state)
        for (FNPath* item : items)
            benchmark::DoNotOptimize(states->isBrowsable(item->asInterface(), 3));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * items.size()));
    releaseAll(items);
    states->release();
}
BENCHMARK(isBrowsableOfListedItems);

void watchAndUnwatchTenThousandPaths(benchmark::State& state)
{
    auto folders = libraryFolders(10000);
    for (auto _ : state)
    {
        // Made inside the timed loop, so each round starts with an empty registry and its
        // construction and destruction count towards the time.
        PathWatchRegistry registry;
        for (FNPath* folder : folders)
            registry.watchPath(folder->asInterface(), 0);
        for (FNPath* folder : folders)
            registry.unWatchPath(folder->asInterface(), 0);
    }
    releaseAll(folders);
}
BENCHMARK(watchAndUnwatchTenThousandPaths)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace BrowsingBench
} // namespace Quelmarsh::QmMedia
