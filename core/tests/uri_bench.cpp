/*
 * Times the parsing and printing of URIs and the reading of an integer and a double from text. The
 * two URI benchmarks share one table of inputs and pick an entry by the benchmark argument.
 */
#include "core/texttovalue.h"
#include "core/uri.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::Core
{
namespace UriBench
{
namespace
{

const char* const kFileTexts[] = {
    "/Users/me/Music/Samples/Drums/Kick 01.wav",
    "file:///Users/me/Music/Library/Loops/Bass/Groove.aif",
    "vfs://Library/Content/Strings.pack//Patches/Legato/Violins.nki",
};

void uriFromString(benchmark::State& state)
{
    const char* text = kFileTexts[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(URI::fromString(text));
}
// DenseRange includes both ends, so 0 to 2 runs the three entries of kFileTexts. The bounds here
// and below have to follow the size of that table.
BENCHMARK(uriFromString)->DenseRange(0, 2);

void uriToString(benchmark::State& state)
{
    const URI uri = URI::fromString(kFileTexts[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(uri.toString());
}
BENCHMARK(uriToString)->DenseRange(0, 2);

void readInteger(benchmark::State& state)
{
    for (auto _ : state)
    {
        // textToValue cuts what it has read off the view, so each round needs a fresh one.
        StringView text = " 1234567890 ";
        int64 value = 0;
        benchmark::DoNotOptimize(textToValue(value, text));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(readInteger);

void readDouble(benchmark::State& state)
{
    for (auto _ : state)
    {
        StringView text = " 123.456e-2|7.5";
        double value = 0;
        benchmark::DoNotOptimize(textToValue(value, text));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(readDouble);

} // namespace
} // namespace UriBench
} // namespace Quelmarsh::Core
