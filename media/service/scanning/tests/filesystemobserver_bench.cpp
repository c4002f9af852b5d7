/*
 * Times isPathExcluded alone. The observer, its two added patterns and the UTF-16 paths are made
 * before the measured loop, so their cost is not counted. One iteration asks for the verdict on
 * the whole list.
 */
#include "framework/filesystem/paths/fnpath.h"
#include "media/service/scanning/filesystemobserver2022.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{
namespace FilesystemobserverBench
{
namespace
{

constexpr int kPaths = 100'000;

// The observer's verdict on 100 000 paths: files of user folders, of content folders,
// of other folders, and database files, with two folder patterns added.
void BM_IsPathExcluded(benchmark::State& state)
{
    auto* observer = new FileSystemObserver2022(nullptr, nullptr, nullptr);
    for (const char* folder : {"/home/user/Music/Old", "/home/user/Documents/Private"})
    {
        FNPath* path = FNPath::newFolderFromUtf8(folder);
        observer->addExcludeFilter(path->asInterface());
        path->release();
    }
    const char* folders[] = {"/home/user/Music/Loops", "/home/user/Projects/Song", "/data/Audio Files/Kits",
                             "/home/user/Music/Old/Takes", "/Volumes/Disk/Samples"};
    std::vector<std::u16string> paths;
    for (int i = 0; i < kPaths; ++i)
    {
        // Five folders and a .db at each multiple of 7 repeat after 35 paths, so both kinds of
        // file occur in all the folders. Path 0 is "/home/user/Music/Loops/take 0.db".
        std::string text =
            std::string(folders[i % 5]) + "/take " + std::to_string(i) + (i % 7 ? ".wav" : ".db");
        // Widening char by char is enough because these texts are plain ASCII.
        paths.emplace_back(text.begin(), text.end());
    }
    for (auto _ : state)
    {
        int excluded = 0;
        for (const std::u16string& path : paths)
            excluded += observer->isPathExcluded(path.c_str()) ? 1 : 0;
        // Keeps the compiler from dropping the loop whose sum is otherwise unused.
        benchmark::DoNotOptimize(excluded);
    }
    // Makes the report give paths per second and not just iterations.
    state.SetItemsProcessed(state.iterations() * kPaths);
    observer->release();
}
BENCHMARK(BM_IsPathExcluded)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace FilesystemobserverBench
} // namespace Quelmarsh::QmMedia::MediaService
