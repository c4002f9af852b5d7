/*
 * Measures how fast typed values are written and read for two payloads: a record whose size comes
 * almost entirely from a 4096-byte filter, and a list of 10000 short texts. The payload is built
 * before the timed loop starts, so only the coding is measured. Both loops turn the encoded size
 * of one value into bytes per second.
 */
#include "core/memorystream.h"
#include "remote/flags.h"
#include "remote/tests/remote_testsupport.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh::Zentrome
{
namespace DataobjectsBench
{
namespace
{

using namespace Testing;

Core::AnyObject scanArgsWith4KiBFilter()
{
    ScanArgs query;
    query.mediaReceiverID = 42;
    query.ownerID = 7;
    query.flags = ScanArgsFlags::kRootSearch | ScanArgsFlags::kDeep;
    query.filter.assign(4096, int8(0x5A));
    query.pathList = textOf("/Library/Sounds\n/Users/someone/Music");
    return typedValue("Zentrome::ScanArgs", query);
}

Core::AnyObject listOf10000Texts()
{
    EncodedStringList list;
    list.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        list.push_back(textOf(("/Library/Sounds/Kick " + std::to_string(i) + ".wav").c_str()));
    return typedValue("Zentrome::EncodedString___array_list", std::move(list));
}

void writeValue(benchmark::State& state, const Core::AnyObject& value)
{
    auto memory = Core::createMemoryStream(4);
    DTOIPC::DataIO io;
    for (auto _ : state)
    {
        // Each pass starts the stream over. The total below multiplies the iterations by the size
        // after the last pass, which therefore has to be the size of one value.
        memory->reset();
        Core::BinaryCoder coder{memory->stream(), 0, 0};
        benchmark::DoNotOptimize(io.write(value, coder));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(memory->size()));
}

void readValue(benchmark::State& state, const Core::AnyObject& value)
{
    // Encoded once ahead of the loop; every pass decodes these same bytes.
    const Bytes bytes = DTOIPC::Testing::encode(value).bytes;
    DTOIPC::DataIO io;
    for (auto _ : state)
    {
        // Reading uses a stream up, so each pass needs a new one, released by hand when the pass
        // ends.
        IBStream* stream = Core::createReadOnlyStream(bytes.data(), bytes.size());
        Core::BinaryCoder coder{stream, 0, 0};
        Core::AnyObject read = io.read(coder);
        // Keeps the decoded value in use so that the compiler cannot drop the read.
        benchmark::DoNotOptimize(read.value());
        stream->release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_WriteScanArgsWith4KiBFilter(benchmark::State& state)
{
    writeValue(state, scanArgsWith4KiBFilter());
}
BENCHMARK(BM_WriteScanArgsWith4KiBFilter);

void BM_ReadScanArgsWith4KiBFilter(benchmark::State& state)
{
    readValue(state, scanArgsWith4KiBFilter());
}
BENCHMARK(BM_ReadScanArgsWith4KiBFilter);

void BM_WriteListOf10000Texts(benchmark::State& state)
{
    writeValue(state, listOf10000Texts());
}
BENCHMARK(BM_WriteListOf10000Texts);

void BM_ReadListOf10000Texts(benchmark::State& state)
{
    readValue(state, listOf10000Texts());
}
BENCHMARK(BM_ReadListOf10000Texts);

} // namespace
} // namespace DataobjectsBench
} // namespace Quelmarsh::Zentrome
