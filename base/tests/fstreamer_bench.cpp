/*
 * Times number and string streaming against a stream held in memory, so no disk is involved. The
 * number benchmarks run once in each byte order, which shows the cost of swapping. The string
 * benchmarks write a text and read it back in one iteration. Every pass sets the stream back to
 * its start and uses the same bytes again.
 */
#include "base/fstreamer.h"
#include "base/tests/vectorstream.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace Quelmarsh
{
namespace FstreamerBench
{
namespace
{

void writeNumbers(benchmark::State& state)
{
    Testing::VectorStream stream;
    IBStreamer streamer(&stream, int16(state.range(0)));
    for (auto _ : state)
    {
        // Without this the stream would grow with each iteration, and the timing would include
        // more and more memory.
        stream.position = 0;
        for (int32 i = 0; i < 256; ++i)
        {
            streamer.writeInt32(i);
            streamer.writeInt64(i);
            streamer.writeDouble(i * 0.5);
        }
    }
    // One round writes 4 + 8 + 8 = 20 bytes, so an iteration moves 5120.
    state.SetBytesProcessed(state.iterations() * 256 * 20);
}
BENCHMARK(writeNumbers)->Arg(FStreamer::kLittleEndian)->Arg(FStreamer::kBigEndian);

void readNumbers(benchmark::State& state)
{
    Testing::VectorStream stream;
    IBStreamer streamer(&stream, int16(state.range(0)));
    // The data is written once, outside the timed loop.
    for (int32 i = 0; i < 256; ++i)
    {
        streamer.writeInt32(i);
        streamer.writeInt64(i);
        streamer.writeDouble(i * 0.5);
    }
    for (auto _ : state)
    {
        stream.position = 0;
        int32 a;
        int64 b;
        double c;
        for (int32 i = 0; i < 256; ++i)
        {
            streamer.readInt32(a);
            streamer.readInt64(b);
            streamer.readDouble(c);
        }
        benchmark::DoNotOptimize(c);
    }
    state.SetBytesProcessed(state.iterations() * 256 * 20);
}
BENCHMARK(readNumbers)->Arg(FStreamer::kLittleEndian)->Arg(FStreamer::kBigEndian);

void str8RoundTrip(benchmark::State& state)
{
    Testing::VectorStream stream;
    IBStreamer streamer(&stream);
    for (auto _ : state)
    {
        stream.position = 0;
        streamer.writeStr8("a moderately long attribute name");
        stream.position = 0;
        // The returned text belongs to the caller, so freeing it is part of the measured cost.
        std::free(streamer.readStr8());
    }
}
BENCHMARK(str8RoundTrip);

void utf8StringRoundTrip(benchmark::State& state)
{
    Testing::VectorStream stream;
    IBStreamer streamer(&stream);
    char16 back[64];
    for (auto _ : state)
    {
        stream.position = 0;
        // The text is not plain ASCII, so the conversion has to handle characters of several
        // bytes.
        streamer.writeStringUtf8(u"Überschrift – chapter one");
        stream.position = 0;
        benchmark::DoNotOptimize(streamer.readStringUtf8(back, 64));
    }
}
BENCHMARK(utf8StringRoundTrip);

} // namespace
} // namespace FstreamerBench
} // namespace Quelmarsh
