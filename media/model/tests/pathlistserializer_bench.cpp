/*
 * Measures writing ten thousand paths to text with PathListSerializer::format and reading that
 * text back with parse. Each benchmark makes its input once before the timed loop and counts
 * paths, not lists, as items.
 */
#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/io/pathlistserializer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh::MediaIO
{
namespace PathlistserializerBench
{
namespace
{

constexpr int kPathCount = 10000;

IPtr<QmMedia::ListAdapter<IPath>> libraryPaths()
{
    auto list = owned(new QmMedia::ListAdapter<IPath>);
    for (int i = 0; i < kPathCount; ++i)
    {
        // A hundred loops to a pack: i = 250 gives Pack 2/Loop 250.wav.
        IPtr<FNPath> path =
            owned(FNPath::newFromUtf8("/Volumes/Studio/Library/Pack " + std::to_string(i / 100) + "/Loop " +
                                      std::to_string(i) + ".wav"));
        // The IPtr lets go at the end of each pass, so the list has to hold its own reference.
        list->addItem(path->asInterface());
    }
    return list;
}

void writePathList(benchmark::State& state)
{
    auto list = libraryPaths();
    for (auto _ : state)
        benchmark::DoNotOptimize(PathListSerializer::format(*list));
    state.SetItemsProcessed(state.iterations() * kPathCount);
}
BENCHMARK(writePathList)->Unit(benchmark::kMillisecond);

void readPathList(benchmark::State& state)
{
    const std::string text = PathListSerializer::format(*libraryPaths()).value_or("");
    for (auto _ : state)
    {
        // The list is released in each pass, so taking it down is part of the time.
        IPtr<QmMedia::ITList<IPath>> list = owned(PathListSerializer::parse(text.c_str())->asList());
        benchmark::DoNotOptimize(list->size());
    }
    state.SetItemsProcessed(state.iterations() * kPathCount);
}
BENCHMARK(readPathList)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace PathlistserializerBench
} // namespace Quelmarsh::MediaIO
