/*
 * Times the ordered array, the hash table and the plain array on the same 100000 scrambled keys:
 * adding and finding for the first two, a serial and a parallel visit for the third. The values
 * are built ahead of the timed loop, so creating them is not measured. The two benchmarks that add
 * fill a new container in every iteration, while the others fill one up front and reuse it. The
 * values are declared ahead of the container and so outlive it.
 */
#include "cm/cmarray.h"
#include "cm/cmhashtable.h"
#include "cm/cmorderedarray.h"
#include "cm/tests/cmtestvalue.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace Quelmarsh
{
namespace CmBench
{
namespace
{

constexpr int32 kElements = 100000;

// Keys in a scrambled order, so that sorted insertion lands all over the array.
std::vector<IPtr<CmTest::Value>> scrambledValues()
{
    std::vector<IPtr<CmTest::Value>> values;
    values.reserve(kElements);
    // 7919 shares no factor with 100000, so the products modulo the count meet every key from 0 to
    // 99999 once: 0, 7919, 15838 and, for i = 13, 2947. A kElements divisible by 7919 would repeat
    // keys.
    for (int32 i = 0; i < kElements; ++i)
        values.push_back(CmTest::makeValue(static_cast<int32>((i * 7919LL) % kElements)));
    return values;
}

void orderedArrayInsert(benchmark::State& state)
{
    auto values = scrambledValues();
    for (auto _ : state)
    {
        auto array = owned(new CmOrderedArray);
        for (const auto& value : values)
            array->add(value);
        benchmark::DoNotOptimize(array->getCount());
    }
}
BENCHMARK(orderedArrayInsert)->Unit(benchmark::kMillisecond);

void orderedArrayFind(benchmark::State& state)
{
    auto values = scrambledValues();
    auto array = owned(new CmOrderedArray);
    for (const auto& value : values)
        array->add(value);
    for (auto _ : state)
        for (const auto& value : values)
            benchmark::DoNotOptimize(array->findEqual(value));
}
BENCHMARK(orderedArrayFind)->Unit(benchmark::kMillisecond);

void hashTableAdd(benchmark::State& state)
{
    auto values = scrambledValues();
    for (auto _ : state)
    {
        auto table = owned(new CmHashTable(50));
        // Growth is on before the first add, so the time includes whatever growing the 100000 adds
        // bring about.
        table->setAutoGrow(true);
        for (const auto& value : values)
            table->add(value);
        benchmark::DoNotOptimize(table->getCount());
    }
}
BENCHMARK(hashTableAdd)->Unit(benchmark::kMillisecond);

void hashTableFind(benchmark::State& state)
{
    auto values = scrambledValues();
    auto table = owned(new CmHashTable(50));
    table->setAutoGrow(true);
    for (const auto& value : values)
        table->add(value);
    for (auto _ : state)
        for (const auto& value : values)
            benchmark::DoNotOptimize(table->findEqual(value));
}
BENCHMARK(hashTableFind)->Unit(benchmark::kMillisecond);

// A visit with a little work per element, safe on several threads.
class SumKeys : public CmElementPredicate
{
public:
    bool operator()(CmObject* element) override
    {
        // Relaxed order is enough because the visits share nothing but this total, which is read
        // after the visit call has returned. The keys add up to 4999950000, more than an int32
        // holds.
        sum.fetch_add(static_cast<CmTest::Value*>(element)->key, std::memory_order_relaxed);
        return true;
    }
    std::atomic<int64> sum{0};
};

void visitSerial(benchmark::State& state)
{
    auto values = scrambledValues();
    auto array = owned(new CmArray);
    for (const auto& value : values)
        array->add(value);
    for (auto _ : state)
    {
        // The serial visit pays for the same atomic addition as the parallel one, which keeps the
        // two times comparable.
        SumKeys sum;
        array->forEach(sum);
        benchmark::DoNotOptimize(sum.sum.load());
    }
}
BENCHMARK(visitSerial)->Unit(benchmark::kMillisecond);

void visitParallel(benchmark::State& state)
{
    auto values = scrambledValues();
    auto array = owned(new CmArray);
    for (const auto& value : values)
        array->add(value);
    for (auto _ : state)
    {
        SumKeys sum;
        array->forEachParallel(sum, static_cast<int32>(state.range(0)), 1000);
        benchmark::DoNotOptimize(sum.sum.load());
    }
}
BENCHMARK(visitParallel)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace CmBench
} // namespace Quelmarsh
