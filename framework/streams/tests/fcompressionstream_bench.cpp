#include "framework/streams/compression/fcompressionstream.h"
#include "framework/streams/compression/zlibengine.h"
#include "framework/streams/fmemorystream.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace Quelmarsh
{
namespace FcompressionstreamBench
{
namespace
{

constexpr int64 kPlainSize = 4 << 20;

// Bytes that code to about a third: a short cycle of words with a counter mixed in.
std::vector<uint8> samplePlain()
{
    std::vector<uint8> bytes(static_cast<size_t>(kPlainSize));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8("sample loop kick snare "[i % 23] ^ ((i / 4096) & 7));
    return bytes;
}

FMemoryStream* streamOf(std::vector<uint8>& bytes)
{
    return new FMemoryStream(bytes.data(), int64(bytes.size()));
}

// A destination that already holds room for everything, so that the memory stream's
// growth does not count.
FMemoryStream* roomyDestination()
{
    auto* stream = new FMemoryStream;
    stream->setSize(kPlainSize + 65536);
    stream->seek(0, IBStream::kSeekSet);
    return stream;
}

// Codes 4 MiB at the level given in tenths.
void compressThroughput(benchmark::State& state)
{
    std::vector<uint8> plain = samplePlain();
    ZLib::ZLibEngine engine;
    const float level = float(state.range(0)) / 10.0f;
    for (auto _ : state)
    {
        FMemoryStream* source = streamOf(plain);
        FMemoryStream* coded = roomyDestination();
        benchmark::DoNotOptimize(FCompressionStream::compress(source, coded, &engine, nullptr, level));
        coded->release();
        source->release();
    }
    state.SetBytesProcessed(state.iterations() * kPlainSize);
}
BENCHMARK(compressThroughput)->Arg(1)->Arg(5)->Arg(10);

// Decodes the 4 MiB again.
void decompressThroughput(benchmark::State& state)
{
    std::vector<uint8> plain = samplePlain();
    ZLib::ZLibEngine engine;
    FMemoryStream* source = streamOf(plain);
    auto* coded = new FMemoryStream;
    FCompressionStream::compress(source, coded, &engine, nullptr, 0.5f);
    std::vector<uint8> codedBytes(coded->getData(), coded->getData() + coded->getSize());
    for (auto _ : state)
    {
        FMemoryStream* input = streamOf(codedBytes);
        FMemoryStream* output = roomyDestination();
        benchmark::DoNotOptimize(FCompressionStream::decompress(input, output, &engine, nullptr, 65536));
        output->release();
        input->release();
    }
    state.SetBytesProcessed(state.iterations() * kPlainSize);
    coded->release();
    source->release();
}
BENCHMARK(decompressThroughput);

} // namespace
} // namespace FcompressionstreamBench
} // namespace Quelmarsh
