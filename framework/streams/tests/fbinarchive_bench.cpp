/*
 * Measures how fast a list of 5000 mixed entries is written to and read from the binary form. Both
 * benchmarks build the list outside the timed loop and report entries per second. Writing starts
 * each pass with an empty stream, while reading goes over one stream written beforehand.
 */
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fbinarchive.h"
#include "framework/streams/fmemorystream.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh
{
namespace FbinarchiveBench
{
namespace
{

constexpr int kEntries = 5000;

// A list of integers, floats and texts under distinct names.
void fill(FAttributes& list)
{
    for (int i = 0; i < kEntries; ++i)
    {
        std::string name = "entry " + std::to_string(i);
        // The kinds take turns, giving 1667 integers, 1667 floats and 1666 texts.
        switch (i % 3)
        {
        case 0:
            list.storeValue(name.c_str(), i, FStringIDAttribute::kCreateAppend);
            break;
        case 1:
            list.storeFloatValue(name.c_str(), FStringIDAttribute::kCreateAppend, i * 0.5);
            break;
        default:
            list.storeWideTextValue(name.c_str(), u"a text of middling length", false,
                                    FStringIDAttribute::kCreateAppend);
            break;
        }
    }
}

void binaryWrite(benchmark::State& state)
{
    FAttributes list;
    fill(list);
    for (auto _ : state)
    {
        FMemoryStream stream;
        FBinArchive writer(&stream, FBinArchive::kWriting);
        benchmark::DoNotOptimize(writer.write(list));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(binaryWrite);

void binaryRead(benchmark::State& state)
{
    FAttributes list;
    fill(list);
    FMemoryStream stream;
    FBinArchive writer(&stream, FBinArchive::kWriting);
    writer.write(list);
    for (auto _ : state)
    {
        // The previous pass left the stream at its end, so without this the next one would find
        // nothing to read.
        stream.rewind();
        // A new list each pass keeps entries from piling up; its construction and destruction
        // count towards the time.
        FAttributes read;
        FBinArchive reader(&stream, FBinArchive::kReading);
        benchmark::DoNotOptimize(reader.read(read));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(binaryRead);

} // namespace
} // namespace FbinarchiveBench
} // namespace Quelmarsh
