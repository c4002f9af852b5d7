#include "media/service/scanning/tests/folderscanworld.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// The folder scan of a large tree into a real database: the first scan and a forced
// rescan of the unchanged tree.
namespace Quelmarsh::QmMedia::MediaService
{
namespace
{

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
constexpr time_t kFileTime = 1700000000;

// The media service of the run with 100 000 empty ".wav" files below its tree, made
// once when first used and removed with the world at the end of the run.
class ScanBenchWorld
{
public:
    static ScanBenchWorld& instance()
    {
        static ScanBenchWorld world;
        return world;
    }

    bool ready() const { return started; }
    const std::string& failure() const { return reason; }

    // A synchronous include of the tree, then until the writer is idle.
    bool include(bool forceRescan)
    {
        auto path = Testing::folderPath(tree);
        service.states->include(path.get(), forceRescan, false, true, false, false, false);
        return Testing::writerBecomesIdle(service.base, std::chrono::seconds(600));
    }

    bool scannedOnce = false;

private:
    ScanBenchWorld() : tree(world.root.path + "/tree/Library")
    {
        makeTree();
        started = Testing::startService(nullptr, &registry, service, reason);
    }

    void makeTree() const
    {
        const timespec times[2] = {{kFileTime, 0}, {kFileTime, 0}};
        for (int folder = 0; folder < kFolders; ++folder)
        {
            const std::string path = tree + "/Kit " + std::to_string(folder);
            std::filesystem::create_directories(path);
            for (int file = 0; file < kFilesPerFolder; ++file)
            {
                const std::string name = path + "/Loop " + std::to_string(file) + ".wav";
                const int descriptor = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
                if (descriptor >= 0) ::close(descriptor);
                ::utimensat(AT_FDCWD, name.c_str(), times, 0);
            }
        }
    }

    Testing::IsolatedWorld world;
    Testing::FedMounts noVolumes;
    Testing::FaultyFileAccess files;
    Testing::WavRegistry registry;
    Testing::RunningService service;
    const std::string tree;
    bool started = false;
    std::string reason;
};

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
} // namespace Quelmarsh::QmMedia::MediaService
