#include "framework/filesystem/paths/fpath.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace Quelmarsh
{
namespace FpathBench
{
namespace
{

constexpr size_t kPathCount = 10000;

// A sample library as the media layer sees it: a few volumes, nested folders with
// mixed case, and files whose names share long prefixes.
const std::vector<std::unique_ptr<FPath>>& libraryPaths()
{
    static const std::vector<std::unique_ptr<FPath>> paths = []
    {
        const char16* roots[] = {u"/Users/mira/Music/Samples/", u"/Volumes/Studio Data/Libraries/",
                                 u"/Users/mira/Library/Application Support/Quelmarsh/Content/"};
        const char16* kinds[] = {u"Drums", u"Bass", u"Keys", u"Vocals", u"FX"};
        std::vector<std::unique_ptr<FPath>> made;
        made.reserve(kPathCount);
        for (size_t i = 0; i < kPathCount; ++i)
        {
            std::u16string text = roots[i % 3];
            text += kinds[(i / 3) % 5];
            text += u"/Pack ";
            for (char c : std::to_string((i / 15) % 40))
                text += static_cast<char16>(c);
            text += (i % 2) ? u"/Kick " : u"/kick ";
            for (char c : std::to_string(i))
                text += static_cast<char16>(c);
            text += u".wav";
            made.push_back(std::make_unique<FPath>(text.c_str()));
        }
        return made;
    }();
    return paths;
}

void pathCompare(benchmark::State& state)
{
    const auto& paths = libraryPaths();
    for (auto _ : state)
        for (size_t i = 1; i < paths.size(); ++i)
            benchmark::DoNotOptimize(FPath::compare(paths[i - 1].get(), paths[i].get(), false));
    state.SetItemsProcessed(state.iterations() * int64(paths.size() - 1));
}
BENCHMARK(pathCompare);

void pathIsDescendantOf(benchmark::State& state)
{
    const auto& paths = libraryPaths();
    std::vector<FPath> folders;
    for (const auto& path : paths)
        if (folders.size() < 64)
        {
            FPath folder(*path);
            folder.removeLastName();
            folders.push_back(folder);
        }
    for (auto _ : state)
        for (size_t i = 0; i < paths.size(); ++i)
            benchmark::DoNotOptimize(paths[i]->isDescendantOf(&folders[i % folders.size()]));
    state.SetItemsProcessed(state.iterations() * int64(paths.size()));
}
BENCHMARK(pathIsDescendantOf);

void pathHash(benchmark::State& state)
{
    const auto& paths = libraryPaths();
    for (auto _ : state)
        for (const auto& path : paths)
            benchmark::DoNotOptimize(path->hash(10007));
    state.SetItemsProcessed(state.iterations() * int64(paths.size()));
}
BENCHMARK(pathHash);

} // namespace
} // namespace FpathBench
} // namespace Quelmarsh
