/*
 * Measures how fast DataIO writes and reads typed values, once for a single remote call with three
 * string arguments and once for a bulk of 1000 such calls. Each benchmark builds its value before
 * the timed loop and passes it to writeValue or readValue. Throughput is reported as the size of
 * one message times the number of iterations.
 */
#include "core/memorystream.h"
#include "ipc/dataobjects/messagebuilders.h"
#include "ipc/dataobjects/tests/dataobjects_testsupport.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::DTOIPC
{
namespace DataobjectsBench
{
namespace
{

using namespace Testing;

Core::AnyObject callWithThreeTexts()
{
    RemoteCall call;
    call.objectId = 1001;
    call.method = 4;
    call.argCount = 3;
    call.args = {text("Core::String", "/Library/Sounds/Kick 01.wav"), text("Core::String", "Drums"),
                 text("Core::String", "one-shot")};
    return typed("DTOIPC::Remote::Call", std::move(call));
}

Core::AnyObject bulkOfCalls(std::size_t count)
{
    Bulk bulk;
    bulk.name = "bench";
    for (std::size_t i = 0; i < count; ++i)
        bulk.items.push_back(callWithThreeTexts());
    return makeBulk(std::move(bulk));
}

void writeValue(benchmark::State& state, const Core::AnyObject& value)
{
    auto memory = Core::createMemoryStream(4);
    DataIO io;
    for (auto _ : state)
    {
        // Each pass starts from a reset stream, so the size read after the loop is that of one
        // message and not the sum over the iterations.
        memory->reset();
        Core::BinaryCoder coder{memory->stream(), 0, 0};
        benchmark::DoNotOptimize(io.write(value, coder));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(memory->size()));
}

void readValue(benchmark::State& state, const Core::AnyObject& value)
{
    // Encoding happens once, ahead of the loop, so that the timed part covers only opening the
    // stream and decoding.
    const Bytes bytes = encode(value).bytes;
    DataIO io;
    for (auto _ : state)
    {
        IBStream* stream = Core::createReadOnlyStream(bytes.data(), bytes.size());
        Core::BinaryCoder coder{stream, 0, 0};
        Core::AnyObject read = io.read(coder);
        benchmark::DoNotOptimize(read.value());
        // The pass owns the stream it created and gives it back only after the coder's last read.
        stream->release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_WriteRemoteCall(benchmark::State& state)
{
    writeValue(state, callWithThreeTexts());
}
BENCHMARK(BM_WriteRemoteCall);

void BM_ReadRemoteCall(benchmark::State& state)
{
    readValue(state, callWithThreeTexts());
}
BENCHMARK(BM_ReadRemoteCall);

void BM_WriteBulkOf1000Calls(benchmark::State& state)
{
    writeValue(state, bulkOfCalls(1000));
}
BENCHMARK(BM_WriteBulkOf1000Calls);

void BM_ReadBulkOf1000Calls(benchmark::State& state)
{
    readValue(state, bulkOfCalls(1000));
}
BENCHMARK(BM_ReadBulkOf1000Calls);

} // namespace
} // namespace DataobjectsBench
} // namespace Quelmarsh::DTOIPC
