/*
 * Times FNewArchive writing and reading an array of 100000 distinct strings over a memory stream.
 * Both benchmarks build the array once outside the timed loop, and the rates count strings, not
 * bytes.
 */
#include "cm/cmarray.h"
#include "cm/cmstring.h"
#include "framework/streams/fmemorystream.h"
#include "framework/streams/fnewarchive.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh
{
namespace FnewarchiveBench
{
namespace
{

constexpr int kObjects = 100000;

// An owning array of distinct strings: one class record, then back references.
void fill(CmArray& array)
{
    // The array owns its elements, so the strings made below need no release of their own.
    array.setOwnership(CmContainer::kOwned);
    for (int i = 0; i < kObjects; ++i)
        array.add(new CmString(("object " + std::to_string(i)).c_str()));
}

void containerWrite(benchmark::State& state)
{
    CmArray array;
    fill(array);
    for (auto _ : state)
    {
        FMemoryStream stream;
        FNewArchive writer(&stream, 1, nullptr);
        benchmark::DoNotOptimize(writer.writeObject(&array));
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(containerWrite)->Unit(benchmark::kMillisecond);

void containerRead(benchmark::State& state)
{
    CmArray array;
    fill(array);
    FMemoryStream stream;
    {
        // The scope ends the writer before any reader uses the same stream.
        FNewArchive writer(&stream, 1, nullptr);
        writer.writeObject(&array);
    }
    for (auto _ : state)
    {
        // Every pass has to start at the first byte, as writing and the previous read leave the
        // position further on.
        stream.rewind();
        FNewArchive reader(&stream, 0, nullptr);
        CmObject* read = reader.readObject("CmArray");
        if (!read)
        {
            state.SkipWithError("the container did not read back");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        read->release();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(containerRead)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace FnewarchiveBench
} // namespace Quelmarsh
