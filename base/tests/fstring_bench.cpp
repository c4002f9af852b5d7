/*
 * Times conversions, assignments, comparisons, searches and formatting of the string class. A
 * benchmark builds its inputs ahead of its loop, so their cost stays out of the measurement, and
 * reads its sizes or modes from the arguments given at registration. DoNotOptimize keeps the
 * compiler from dropping results that nothing else uses.
 */
#include "base/fstring.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh
{
namespace FstringBench
{
namespace
{

// The pattern is 16 units long, so 16 units hold it once and 4096 units hold it 256 times.
std::u16string sampleText(size_t units)
{
    const std::u16string pattern = u"Grüße aus Köln, ";
    std::u16string text;
    while (text.size() < units)
        text += pattern;
    // Cuts the overshoot of the last append. The pattern has no surrogate pairs, so a cut at a
    // unit cannot split a character.
    text.resize(units);
    return text;
}

// One wide-to-8-bit and one 8-bit-to-wide conversion per iteration.
void roundTrip(benchmark::State& state)
{
    auto codePage = static_cast<uint32>(state.range(0));
    std::u16string text = sampleText(static_cast<size_t>(state.range(1)));
    String string(text.c_str());
    for (auto _ : state)
    {
        string.convertToMultiByte(codePage);
        // Must bring the string back to wide, or the next iteration would have nothing to convert.
        string.toWideString(codePage);
        benchmark::DoNotOptimize(string.rawBuffer());
    }
    // Counts two bytes per wide unit for the whole round trip: 16 units are reported as 32 bytes.
    state.SetBytesProcessed(state.iterations() * state.range(1) * 2);
}
BENCHMARK(roundTrip)->ArgsProduct({{kCP_MacRoman, kCP_Utf8}, {16, 4096}});

// The implicit conversions of the reading accessors (code page 0).
void text8text16(benchmark::State& state)
{
    std::u16string text = sampleText(static_cast<size_t>(state.range(0)));
    String string(text.c_str());
    for (auto _ : state)
    {
        // The two accessors ask for opposite widths, so the string changes its form twice per
        // iteration.
        benchmark::DoNotOptimize(string.text8());
        benchmark::DoNotOptimize(string.text16());
    }
}
BENCHMARK(text8text16)->Arg(16)->Arg(4096);

void assign(benchmark::State& state)
{
    std::string text(static_cast<size_t>(state.range(0)), 'x');
    String string;
    for (auto _ : state)
    {
        string.assign(text.c_str());
        // Alternating an 8-bit and a wide source makes the string change width with both
        // assignments.
        string.assign(u"short");
        benchmark::DoNotOptimize(string.rawBuffer());
    }
}
BENCHMARK(assign)->Arg(16)->Arg(4096);

// Arguments: wide (0/1), case-insensitive (0/1).
void compare(benchmark::State& state)
{
    bool wide = state.range(0) != 0;
    auto mode = state.range(1) ? ConstString::kCaseInsensitive : ConstString::kCaseSensitive;
    // The first raw difference is 'i' against 'I' in the file name; ignoring case, the texts
    // differ only at the digits 1 and 2.
    String a(u"/Users/someone/Music/Samples/Drums/Kick 01.wav");
    String b(u"/Users/someone/Music/Samples/Drums/KICK 02.wav");
    if (!wide)
    {
        a.convertToMultiByte(0);
        b.convertToMultiByte(0);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(a.compare(b, mode));
}
BENCHMARK(compare)->ArgsProduct({{0, 1}, {0, 1}});

void findNext(benchmark::State& state)
{
    // The match lies at the very end, so the search has to cross the whole sample text.
    std::u16string text = sampleText(static_cast<size_t>(state.range(0))) + u"needle";
    String haystack(text.c_str());
    ConstString needle(u"needle");
    for (auto _ : state)
        benchmark::DoNotOptimize(haystack.findNext(0, needle));
}
BENCHMARK(findNext)->Arg(64)->Arg(4096);

void naturalCompare(benchmark::State& state)
{
    ConstString a("Track 0012 - Take 7.wav");
    ConstString b("track 12 - take 10.wav");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.naturalCompare(b, ConstString::kCaseInsensitive));
}
BENCHMARK(naturalCompare);

void printf16(benchmark::State& state)
{
    String string;
    for (auto _ : state)
    {
        string.printf(u"%s: %lld items, %.2f%%", u"Library", 12345ll, 99.5);
        benchmark::DoNotOptimize(string.rawBuffer());
    }
}
BENCHMARK(printf16);

} // namespace
} // namespace FstringBench
} // namespace Quelmarsh
