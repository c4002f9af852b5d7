/*
 * Measures path lookups in an in-memory archive, with the paths and the tree built before the
 * timed loop so that findNode alone is timed. Argument 0 asks for the names as stored. Argument 1
 * turns "folder 0/..." into "Folder 0/...", so the exact match already fails at the folder.
 */
#include "framework/streams/tests/filearchivetestsupport.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh
{
namespace FfilearchiveBench
{
namespace
{

using namespace Testing;

// Looks up every entry of an archive of 10000 files in 100 folders, by exact name
// and without case.
void findNodeIn10000(benchmark::State& state)
{
    std::vector<ArchiveEntry> entries;
    std::vector<FPath*> paths;
    for (int folder = 0; folder < 100; ++folder)
        for (int file = 0; file < 100; ++file)
        {
            const std::string text =
                "folder " + std::to_string(folder) + "/Sample " + std::to_string(file) + ".wav";
            // Widening char by char is enough because the text is plain ASCII.
            const std::u16string wide(text.begin(), text.end());
            entries.push_back({wide, "x"});
            std::u16string asked = wide;
            if (state.range(0)) asked[0] = u'F';
            paths.push_back(new FPath(asked.c_str(), kPathFile));
        }
    auto* archive = new MemoryArchive(entries);
    for (auto _ : state)
        for (FPath* path : paths)
            benchmark::DoNotOptimize(archive->findNode(path));
    // Counting lookups gives a rate per path, not per pass over the 10000.
    state.SetItemsProcessed(state.iterations() * int64(paths.size()));
    for (FPath* path : paths)
        path->release();
    archive->release();
}
BENCHMARK(findNodeIn10000)->Arg(0)->Arg(1);

} // namespace
} // namespace FfilearchiveBench
} // namespace Quelmarsh
