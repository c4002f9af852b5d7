/*
 * Times three lookups of the archive manager with Google Benchmark: taking the key out of a URL,
 * making the inner path, and resolving a URL to a registered file system. The paths are built
 * before the timed loop and released after it, so neither is measured. Each run counts iterations
 * times paths as its items, which makes the reported rate one per path.
 */
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/tests/archives_testsupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace ArchivemanagerBench
{
namespace
{

// Archive URLs as a content library lists them: keyed archives and vfs archive files.
std::vector<FNPath*> archiveUrls()
{
    // The caller owns one reference to each of the 2000 paths and gives them back through
    // releaseAll.
    std::vector<FNPath*> paths;
    for (int i = 0; i < 1000; ++i)
    {
        const std::string number = std::to_string(i);
        // Widening char by char is enough because to_string yields only ASCII digits.
        const std::u16string suffix(number.begin(), number.end());
        const std::u16string keyed =
            u"qyxsound://0A1B2C3D4E5F60718293A4B5C6D7E8F9/Sounds/Drums/Kick " + suffix + u".wav";
        // The second "//" ends the key, so all 1000 vfs URLs share the key
        // "/Users/mira/Libraries/Pack.kvq".
        const std::u16string vfs = u"vfs:///Users/mira/Libraries/Pack.kvq//Loops/Loop " + suffix + u".wav";
        paths.push_back(FNPath::fromNativePath(keyed.c_str(), kPathFile));
        paths.push_back(FNPath::fromNativePath(vfs.c_str(), kPathFile));
    }
    return paths;
}

void releaseAll(std::vector<FNPath*>& paths)
{
    for (FNPath* path : paths)
        path->release();
}

void ArchiveKeys(benchmark::State& state)
{
    std::vector<FNPath*> paths = archiveUrls();
    for (auto _ : state)
        for (FNPath* path : paths)
        {
            String key;
            benchmark::DoNotOptimize(FArchiveManager::getArchiveKey(path, key));
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths.size()));
    releaseAll(paths);
}
BENCHMARK(ArchiveKeys);

void InnerPaths(benchmark::State& state)
{
    std::vector<FNPath*> paths = archiveUrls();
    // The inner path comes with a reference for the caller, so its release is part of the measured
    // time.
    for (auto _ : state)
        for (FNPath* path : paths)
            if (FPath* inner = FArchiveManager::innerPath(path)) inner->release();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths.size()));
    releaseAll(paths);
}
BENCHMARK(InnerPaths);

// Resolving among 100 registered archives.
void Resolve(benchmark::State& state)
{
    FArchiveManager* manager = new FArchiveManager;
    auto* archive = new Testing::MemoryArchive({});
    std::vector<FNPath*> paths;
    for (int i = 0; i < 100; ++i)
    {
        const std::string key = "KEY" + std::to_string(i);
        // One archive stands under 100 keys, KEY0 to KEY99, so the time depends on finding the
        // entry.
        manager->registerArchive(archive, String(u"qyxsound"), String(key.c_str()));
        const std::u16string text =
            u"qyxsound://" + std::u16string(key.begin(), key.end()) + u"/Sounds/a.wav";
        paths.push_back(FNPath::fromNativePath(text.c_str(), kPathFile));
    }
    for (auto _ : state)
        for (FNPath* path : paths)
            if (FFileSystem* system = manager->resolve(path, true)) system->release();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(paths.size()));
    releaseAll(paths);
    manager->release();
    archive->release();
}
BENCHMARK(Resolve);

} // namespace
} // namespace ArchivemanagerBench
} // namespace Quelmarsh
