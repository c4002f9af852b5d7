/*
 * Measures reading attribute text into variants, showing variants as text, and finding an
 * attribute by id in a registry. The two text benchmarks share one table of samples and look up
 * their converters before the timed loop, so that lookup is not counted.
 */
#include "base/fstring.h"
#include "base/fvariant.h"
#include "media/model/converterset.h"
#include "media/model/varnholdprivateattributes.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace ModelBench
{
namespace
{

struct Sample
{
    const char8* id;
    const char8* text;
};

// One value of each common kind, as media lists carry them.
const Sample kSamples[] = {{"MediaArtist", "Some Artist"},  {"MediaTrackNumber", "12"},
                           {"AudioSampleRate", "44100.00"}, {"TempoSync", "Yes"},
                           {"MusicalSignature", "6/8"},     {"MusicalRootKey", "C#/Db"},
                           {"MusicalCategory", "Drums"},    {"FileSize", "1048576"},
                           {"MediaDuration", "12.6"},       {"MediaType", "Audio|Loop"}};

// Entry i belongs to kSamples[i]; the benchmarks walk both by the same index.
std::vector<Raw::ConverterSet> convertersOfSamples()
{
    std::vector<Raw::ConverterSet> sets;
    for (const Sample& sample : kSamples)
        sets.push_back(Raw::converterForName(sample.id));
    return sets;
}

// One iteration converts all ten samples, so the reported time is for ten conversions and not for
// one.
void BM_FromText(benchmark::State& state)
{
    const auto sets = convertersOfSamples();
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < sets.size(); ++i)
        {
            // A fresh variant each time, so making and destroying the result is part of the time.
            FVariant value;
            const char8* text = kSamples[i].text;
            benchmark::DoNotOptimize(
                sets[i].rawConverter->fromText(text, static_cast<int32>(std::strlen(text)), value));
        }
    }
}
BENCHMARK(BM_FromText);

void BM_ToText(benchmark::State& state)
{
    const auto sets = convertersOfSamples();
    std::vector<FVariant> values(sets.size());
    // Fills the values ahead of the timed loop, which leaves only toText and its string to be
    // measured.
    for (std::size_t i = 0; i < sets.size(); ++i)
        sets[i].rawConverter->fromText(kSamples[i].text, static_cast<int32>(std::strlen(kSamples[i].text)),
                                       values[i]);
    for (auto _ : state)
    {
        for (std::size_t i = 0; i < sets.size(); ++i)
        {
            String text;
            benchmark::DoNotOptimize(sets[i].rawConverter->toText(values[i], text));
        }
    }
}
BENCHMARK(BM_ToText);

void BM_FindAttribute(benchmark::State& state)
{
    VarnholdPrivateAttributes registry;
    std::vector<std::string> ids;
    // The ids are kept in a vector so that the timed loop does not have to build them.
    for (int i = 0; i < 150; ++i)
    {
        ids.push_back("Attribute" + std::to_string(i));
        String name;
        name.printf(u"Name %d", i);
        registry._registerAttribute(ids.back().c_str(), name.text16(), 0, 2, 0, nullptr, nullptr);
    }
    std::size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(registry.findAttribute(ids[next].c_str()));
        // 37 and 150 share no factor, so the walk (0, 37, 74, 111, 148, 35, ...) visits all 150
        // ids before it repeats, without asking for neighbours in turn. Every lookup is a hit.
        next = (next + 37) % ids.size();
    }
}
BENCHMARK(BM_FindAttribute);

} // namespace
} // namespace ModelBench
} // namespace Quelmarsh::QmMedia
