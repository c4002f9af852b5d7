/*
 * Measures two costs of scanning: checking a folder of 10 000 files against its stored checksum,
 * and passing 100 000 paths through an extension filter. Both prepare their data before the timed
 * loop, so only the check or the filter calls are measured.
 */
#include "media/service/scanning/folderchecksums.h"
#include "media/service/scanning/pathfilter.h"
#include "media/service/scanning/tests/scanningtestsupport.h"
#include "system/info/applicationpaths.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{
namespace FolderchecksumsBench
{
namespace
{

// A folder of 10 000 files, a tenth of them not matching, made once per run in a
// world of its own and removed with it.
class ChecksumFolder
{
public:
    ChecksumFolder()
    {
        System::setupApplicationPaths("Quelmarsh Checksums Bench");
        std::filesystem::create_directories(System::applicationPaths().preferencesPath.c_str());
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 10'000; ++i)
            std::ofstream(folder + "/Sample " + std::to_string(i) + (i % 10 == 0 ? ".txt" : ".wav"));
    }

    // Must stay above the folder, whose initializer reads the root. Both members exist before the
    // constructor's body sets up the application paths and writes the files.
    Testing::IsolatedWorld world;
    const std::string folder = world.root / "tree/Samples";
};

void BM_GlobCheckSumHasChanged(benchmark::State& state)
{
    // Static, because the library may call this function several times while it looks for an
    // iteration count, and the files should be written once.
    static ChecksumFolder samples;
    FolderChecksums checksums;
    for (auto _ : state)
        benchmark::DoNotOptimize(checksums.hasChanged(samples.folder, ".*\\.(aif|wav)", nullptr));
}
BENCHMARK(BM_GlobCheckSumHasChanged)->Unit(benchmark::kMillisecond);

void BM_PathFilterAccept(benchmark::State& state)
{
    const char* extensions[] = {"wav", "aif", "aiff", "mp3", "rx2", "flac"};
    auto filter = owned(new PathFilter);
    for (const char* extension : extensions)
        filter->addExtension(extension);
    // Two endings differ from the list only in case and two are not in it. Each ending gets 20 000
    // of the paths.
    const char* endings[] = {".wav", ".WAV", ".txt", ".Flac", ".mid"};
    std::vector<IPtr<IPath>> paths;
    for (int i = 0; i < 100'000; ++i)
        paths.push_back(Testing::folderPath("/Library/Loops/Take " + std::to_string(i) + endings[i % 5]));
    for (auto _ : state)
    {
        int32 accepted = 0;
        for (const IPtr<IPath>& path : paths)
            accepted += filter->accept(path.get()) ? 1 : 0;
        benchmark::DoNotOptimize(accepted);
    }
}
BENCHMARK(BM_PathFilterAccept)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace FolderchecksumsBench
} // namespace Quelmarsh::QmMedia::MediaService
