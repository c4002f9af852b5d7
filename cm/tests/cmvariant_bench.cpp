/*
 * Times wildcard matching over 10000 file names and the filling of a sorted set with 100000
 * variants of mixed kinds. Both draw their numbers from a multiplication by 7919 modulo a round
 * number, which gives the same scattered sequence on each run without a random generator.
 */
#include "cm/cmbtreeset.h"
#include "cm/cmregularexpression.h"
#include "cm/cmvariant.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh
{
namespace CmvariantBench
{
namespace
{

std::vector<std::u16string> fileNames()
{
    static const char16* const kExtensions[] = {u".wav", u".aif", u".nki", u".mid", u".WAV"};
    std::vector<std::u16string> names;
    for (int i = 0; i < 10000; ++i)
    {
        // 7919 shares no factor with 100000, so the 10000 numbers all differ.
        std::string digits = std::to_string((i * 7919) % 100000);
        std::u16string name = u"Drum Loop ";
        name.append(digits.begin(), digits.end());
        name += kExtensions[i % 5];
        names.push_back(name);
    }
    return names;
}

void matchFileNames(benchmark::State& state)
{
    const auto names = fileNames();
    CmRegularExpression pattern(u"*loop*1?.wav", false);
    for (auto _ : state)
    {
        int matches = 0;
        for (const auto& name : names)
            matches += pattern.match(name.c_str()) ? 1 : 0;
        benchmark::DoNotOptimize(matches);
    }
    state.SetItemsProcessed(state.iterations() * int64(names.size()));
}
BENCHMARK(matchFileNames)->Unit(benchmark::kMillisecond);

// Distinct values of a column: integers, floats and texts, with repeats.
void variantsIntoSortedSet(benchmark::State& state)
{
    for (auto _ : state)
    {
        CmBTreeSet set;
        // The set releases its elements when it goes out of scope, which is inside the timed loop.
        set.setOwnership(CmContainer::kOwned);
        for (int i = 0; i < 100000; ++i)
        {
            auto* value = new CmVariant;
            // The keys repeat after 50000 values, but with another kind: key 0 is an integer at i
            // = 0 and a text at i = 50000.
            const int key = (i * 7919) % 50000;
            if (i % 3 == 0)
                value->setInt(key);
            else if (i % 3 == 1)
                value->setFloat(key + 0.5);
            else
                value->setString8(std::to_string(key).c_str(), true);
            // A refused duplicate still belongs to the caller.
            if (!set.add(value)) value->release();
        }
        benchmark::DoNotOptimize(set.getCount());
    }
}
BENCHMARK(variantsIntoSortedSet)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace CmvariantBench
} // namespace Quelmarsh
