/*
 * Measures memory stream writes and the round trips of strings and lists through their registered
 * binary and text serializers. Streams, serializers and values are set up before the timed loops
 * and reused, so the loops time the writing and reading. In the binary round trips an iteration
 * resets the stream, writes, rewinds and reads back.
 */
#include "core/ioregistry.h"
#include "core/listserializers.h"
#include "core/memorystream.h"
#include "framework/streams/ibstream.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::Core
{
namespace SerializersBench
{
namespace
{

// Many 8-byte writes into a stream that is reset before it grows large.
void smallWrites(benchmark::State& state)
{
    // The benchmark argument goes straight to createMemoryStream, so the runs with 1 and 4 can be
    // compared.
    auto stream = createMemoryStream(int32(state.range(0)));
    const uint64 value = 0x0123456789ABCDEF;
    for (auto _ : state)
    {
        stream->reset();
        for (int i = 0; i < 1024; ++i)
            stream->stream()->write(&value, sizeof value);
        benchmark::DoNotOptimize(stream->size());
    }
    // One iteration writes 1024 values of 8 bytes, 8192 bytes in total, which lets the report show
    // throughput.
    state.SetBytesProcessed(int64(state.iterations()) * 1024 * int64(sizeof value));
}
BENCHMARK(smallWrites)->Arg(1)->Arg(4);

void stringRoundTrip(benchmark::State& state)
{
    auto stream = createMemoryStream(4);
    BinaryCoder coder{stream->stream()};
    // The result is dereferenced unchecked, so the name must be known to the registry.
    BinaryIO& io = *IORegistry::dataIO("Core::String");
    const String text(std::size_t(state.range(0)), 'x');
    String back;
    for (auto _ : state)
    {
        stream->reset();
        io.write(&text, coder);
        // Without the rewind the read would begin behind the bytes just written.
        stream->rewind();
        io.read(&back, coder);
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(stringRoundTrip)->Arg(8)->Arg(256);

void int32ListRoundTrip(benchmark::State& state)
{
    auto stream = createMemoryStream(4);
    BinaryCoder coder{stream->stream()};
    BinaryIO& io = *IORegistry::dataIO("Structures::Int32List");
    const Structures::Int32List list(std::size_t(state.range(0)), 7);
    Structures::Int32List back;
    for (auto _ : state)
    {
        stream->reset();
        io.write(&list, coder);
        stream->rewind();
        io.read(&back, coder);
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(int32ListRoundTrip)->Arg(16)->Arg(1024);

void stringListText(benchmark::State& state)
{
    TextIO& io = *IORegistry::textIO("Structures::StringList");
    const Structures::StringList list(std::size_t(state.range(0)), "element");
    String text;
    Structures::StringList back;
    for (auto _ : state)
    {
        io.write(&list, text);
        // Taken anew after the write, because writing may move the string's buffer and leave an
        // older view dangling.
        StringView view = text;
        io.read(&back, view);
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(stringListText)->Arg(16)->Arg(256);

} // namespace
} // namespace SerializersBench
} // namespace Quelmarsh::Core
