/*
 * Times the string form for short and long texts of both widths, and a ring buffer shared by two
 * threads. The string benchmarks prepare their text before the timed loop and rewind one in-memory
 * stream on each pass, so the loop measures conversion and copying rather than setup.
 */
#include "base/fstring.h"
#include "cm/cmringbuffer.h"
#include "cm/cmstringstream.h"
#include "framework/streams/tests/bytevectorstream.h"

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

namespace Quelmarsh
{
namespace CmstringBench
{
namespace
{

String textOfLength(int64 units, bool wide)
{
    std::u16string text(static_cast<size_t>(units), u'x');
    // Gives the UTF-8 conversion two-byte characters to handle: a text of 16 units has them at 0,
    // 7 and 14 and so takes 19 bytes.
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = u'\u00e9';
    String string(text.c_str());
    if (!wide) string.toMultiByte(kCP_Utf8);
    return string;
}

// Arguments: text length in units, 1 for UTF-16 text.
void stringFormWrite(benchmark::State& state)
{
    String text = textOfLength(state.range(0), state.range(1) != 0);
    Testing::ByteVectorStream stream;
    for (auto _ : state)
    {
        stream.rewind();
        benchmark::DoNotOptimize(writeString(text, stream));
    }
}
BENCHMARK(stringFormWrite)->Args({16, 0})->Args({16, 1})->Args({4096, 0})->Args({4096, 1});

void stringFormRead(benchmark::State& state)
{
    Testing::ByteVectorStream stream;
    writeString(textOfLength(state.range(0), state.range(1) != 0), stream);
    String text;
    for (auto _ : state)
    {
        stream.rewind();
        benchmark::DoNotOptimize(readString(text, stream));
    }
}
BENCHMARK(stringFormRead)->Args({16, 0})->Args({16, 1})->Args({4096, 0})->Args({4096, 1});

// One writer and one reader pass 1 MiB through a ring of the given capacity.
void ringTwoThreads(benchmark::State& state)
{
    constexpr int32 kTotal = 1 << 20;
    for (auto _ : state)
    {
        // Built anew for each pass. Both sides advance by the count returned, so a partial
        // transfer only costs another round.
        CmRingBuffer ring(static_cast<int32>(state.range(0)));
        std::thread writer(
            [&ring]
            {
                uint8 chunk[256] = {};
                for (int32 sent = 0; sent < kTotal;)
                    sent += ring.write(chunk, std::min<int32>(sizeof chunk, kTotal - sent));
            });
        uint8 chunk[256];
        for (int32 received = 0; received < kTotal;)
            received += ring.read(chunk, sizeof chunk);
        // The writer holds the ring by reference, so it has to end before the ring leaves scope.
        writer.join();
    }
    state.SetBytesProcessed(state.iterations() * kTotal);
}
// Wall time counts because part of the work runs on the second thread.
BENCHMARK(ringTwoThreads)->Arg(64)->Arg(4096)->UseRealTime();

} // namespace
} // namespace CmstringBench
} // namespace Quelmarsh
