/*
 * Benchmarks for writing and reading an attribute list as XML in memory. Both build the same list
 * of mixed entries before the timed loop, so only the archive work and the objects created inside
 * the loop are measured. The start-up procedures have to run before the first archive is used.
 */
#include "base/onetimeprocedure.h"
#include "framework/services/fidattribute.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/archives/fxmlarchive.h"
#include "framework/streams/fmemorystream.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh
{
namespace FxmlarchiveBench
{
namespace
{

constexpr int kEntries = 10000;

// The escape table comes from the XML module's start-up, run once.
void startUp()
{
    // A static local is initialised once, so later benchmarks in the same process skip the
    // procedures.
    static const bool ran = OneTimeProcedure::runInit(0);
    (void)ran;
}

// Integers, floats and texts under distinct names.
void fill(FAttributes& list)
{
    for (int i = 0; i < kEntries; ++i)
    {
        std::string name = "entry " + std::to_string(i);
        // The remainder spreads the kinds evenly: 3334 integers, 3333 floats and 3333 texts. The
        // texts contain characters that XML has to escape, so that path is measured too.
        switch (i % 3)
        {
        case 0:
            list.storeValue(name.c_str(), i, FStringIDAttribute::kCreateAppend);
            break;
        case 1:
            list.storeFloatValue(name.c_str(), FStringIDAttribute::kCreateAppend, i * 0.1);
            break;
        default:
            list.storeText8Value(name.c_str(), "a text & another <one>", false,
                                 FStringIDAttribute::kCreateAppend);
            break;
        }
    }
}

void xmlWrite(benchmark::State& state)
{
    startUp();
    FAttributes list;
    fill(list);
    for (auto _ : state)
    {
        // A new stream for each pass keeps the document from growing across iterations; its memory
        // growth is part of the measured time.
        FMemoryStream stream;
        FXmlArchive archive(&stream, FXmlArchive::kWriting);
        benchmark::DoNotOptimize(archive.write("Bench", list));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(xmlWrite);

void xmlRead(benchmark::State& state)
{
    startUp();
    FAttributes list;
    fill(list);
    FMemoryStream stream;
    {
        // The scope ends the writing archive before the loop reads the stream.
        FXmlArchive archive(&stream, FXmlArchive::kWriting);
        archive.write("Bench", list);
    }
    for (auto _ : state)
    {
        // The previous pass left the stream at its end, so each pass must rewind first.
        stream.rewind();
        auto* read = new FAttributes;
        FXmlArchive archive(&stream, FXmlArchive::kReading);
        benchmark::DoNotOptimize(archive.read("Bench", *read));
        read->release();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(xmlRead);

} // namespace
} // namespace FxmlarchiveBench
} // namespace Quelmarsh
