/*
 * Times full passes of FNFileIterator over one folder of 10000 files, with and without type
 * detection. The folder is filled before the timed loop, so a measured iteration covers
 * constructing, draining and destroying an iterator.
 */
#include "framework/filesystem/native/fnfileiterator.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh
{
namespace FnfileiteratorBench
{
namespace
{

using namespace Testing;

constexpr int kEntries = 10000;

// One folder of 10000 small files, listed whole; argument 1 skips type detection.
void ListFolder(benchmark::State& state)
{
    TemporaryFolder folder;
    for (int i = 0; i < kEntries; ++i)
        writeFile(folder / ("take " + std::to_string(i) + ".wav"), "x");
    auto path = nativePath(folder.path, kPathFolder);
    const bool skipTypes = state.range(0) != 0;
    for (auto _ : state)
    {
        FNFileIterator iterator(path.get(), false, skipTypes);
        int count = 0;
        while (iterator.next())
            ++count;
        // A listing that stops early would look fast, so a wrong count ends the run with an error
        // instead of a time.
        if (count != kEntries)
        {
            state.SkipWithError("the listing missed entries");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(ListFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace FnfileiteratorBench
} // namespace Quelmarsh
