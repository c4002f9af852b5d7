#include "framework/streams/fmemorystream.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace Quelmarsh
{
namespace FmemorystreamBench
{
namespace
{

// Fills a fresh memory stream up to 1 MiB in writes of the given size in bytes.
void memoryStreamWrites(benchmark::State& state)
{
    const auto step = static_cast<int32>(state.range(0));
    constexpr int64 kTotal = 1 << 20;
    std::vector<uint8> bytes(size_t(step), 0x5A);
    for (auto _ : state)
    {
        FMemoryStream stream;
        for (int64 written = 0; written < kTotal; written += step)
            stream.writeRaw(bytes.data(), step);
        benchmark::DoNotOptimize(stream.getData());
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}
BENCHMARK(memoryStreamWrites)->RangeMultiplier(16)->Range(16, 1 << 20);

} // namespace
} // namespace FmemorystreamBench
} // namespace Quelmarsh
