/*
 * Times adding, finding and removing 100000 elements in the B-tree, with removal from the ordered
 * array and look-ups in the B-tree dictionary for comparison. The tree and dictionary benchmarks
 * run once with order 3 and once with 16, which reach them through state.range(0). The keys are
 * built outside the timed loop; filled loads the trees and arrays from them, while the dictionary
 * is loaded with put.
 */
#include "cm/cmbtree.h"
#include "cm/cmbtreedictionary.h"
#include "cm/cmorderedarray.h"
#include "cm/tests/cmtestvalue.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh
{
namespace CmbtreeBench
{
namespace
{

constexpr int32 kTreeElements = 100000;

// Every key once, in an order that lands insertions all over the container.
std::vector<IPtr<CmTest::Value>> shuffledKeys()
{
    std::vector<IPtr<CmTest::Value>> values;
    values.reserve(kTreeElements);
    // 48271 shares no factor with 100000, so each key from 0 to 99999 comes up once. The product
    // reaches 4827051729, which is beyond int32, so the LL is needed.
    for (int32 i = 0; i < kTreeElements; ++i)
        values.push_back(CmTest::makeValue(static_cast<int32>((i * 48271LL) % kTreeElements)));
    return values;
}

template <class Container>
IPtr<Container> filled(const std::vector<IPtr<CmTest::Value>>& values, Container* container)
{
    for (const auto& value : values)
        container->add(value);
    return owned(container);
}

void btreeAdd(benchmark::State& state)
{
    auto values = shuffledKeys();
    // The temporary tree lives to the end of the statement, so letting go of it is timed along
    // with filling it.
    for (auto _ : state)
        benchmark::DoNotOptimize(filled(values, new CmBTree(static_cast<int32>(state.range(0))))->getCount());
}
BENCHMARK(btreeAdd)->Arg(3)->Arg(16)->Unit(benchmark::kMillisecond);

void btreeFind(benchmark::State& state)
{
    auto values = shuffledKeys();
    auto tree = filled(values, new CmBTree(static_cast<int32>(state.range(0))));
    for (auto _ : state)
        for (const auto& value : values)
            benchmark::DoNotOptimize(tree->findEqual(value));
}
BENCHMARK(btreeFind)->Arg(3)->Arg(16)->Unit(benchmark::kMillisecond);

// Builds outside the timing, then takes every element out by key.
template <class Container, class Make>
void removeEverything(benchmark::State& state, Make make)
{
    auto values = shuffledKeys();
    for (auto _ : state)
    {
        // An iteration empties its container, so the next one needs a new one; the pause keeps the
        // filling out of the result.
        state.PauseTiming();
        auto container = filled(values, make());
        state.ResumeTiming();
        for (const auto& value : values)
            container->remove(value);
        benchmark::DoNotOptimize(container->getCount());
    }
}

void btreeRemove(benchmark::State& state)
{
    removeEverything<CmBTree>(state, [&] { return new CmBTree(static_cast<int32>(state.range(0))); });
}
BENCHMARK(btreeRemove)->Arg(3)->Arg(16)->Unit(benchmark::kMillisecond);

void orderedArrayRemove(benchmark::State& state)
{
    removeEverything<CmOrderedArray>(state, [] { return new CmOrderedArray; });
}
BENCHMARK(orderedArrayRemove)->Unit(benchmark::kMillisecond);

void dictionaryLookup(benchmark::State& state)
{
    auto keys = shuffledKeys();
    auto dictionary = owned(new CmBTreeDictionary(static_cast<int32>(state.range(0))));
    // Each key doubles as its own value, which saves a second set of objects.
    for (const auto& key : keys)
        dictionary->put(key, key);
    for (auto _ : state)
        for (const auto& key : keys)
            benchmark::DoNotOptimize(dictionary->valueOf(key));
}
BENCHMARK(dictionaryLookup)->Arg(3)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace CmbtreeBench
} // namespace Quelmarsh
