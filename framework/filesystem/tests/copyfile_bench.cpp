/*
 * Measures the throughput of copyFileBetween on real files in a temporary folder, by file size and
 * with or without a progress hook.
 */
#include "framework/filesystem/tests/nativefiles_testsupport.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh
{
namespace CopyfileBench
{
namespace
{

using namespace Testing;

// A file copy between two native paths, with and without a progress hook.
void CopyFileBetween(benchmark::State& state)
{
    TemporaryFolder folder;
    const auto bytes = static_cast<size_t>(state.range(0));
    writeFile(folder / "source", bytePattern(bytes));
    auto source = nativePath(folder / "source");
    auto target = nativePath(folder / "target");
    Ref<ProgressHook> hook(state.range(1) ? new RecordingHook : nullptr);
    for (auto _ : state)
    {
        // Overwrite is on because the target exists from the second iteration on, and a copy that
        // is refused would measure nothing.
        FPath* copied = FFileSystem::copyFileBetween(&nativeFileSystem(), source.get(), &nativeFileSystem(),
                                                     target.get(), hook.get(), true, 0);
        benchmark::DoNotOptimize(copied);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
// Size in bytes first, then whether a hook listens.
BENCHMARK(CopyFileBetween)->Args({1 << 20, 0})->Args({1 << 20, 1})->Args({16 << 20, 0});

} // namespace
} // namespace CopyfileBench
} // namespace Quelmarsh
