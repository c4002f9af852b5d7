/*
 * Measures a PAttributes set with 130 entries in two ways: setting and getting one entry at a
 * time, and copying all entries into a fresh set. Both benchmarks build their input before the
 * timed loop.
 */
#include "media/model/attributecopy.h"
#include "media/model/pattributes.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace PattributesBench
{
namespace
{

constexpr int kAttributeCount = 130;

std::vector<std::string> attributeIds()
{
    std::vector<std::string> ids;
    // 7919 shares no factor with 1000, so the 130 ids are distinct, and they come in scattered
    // order: 0, 919, 838, 757.
    for (int i = 0; i < kAttributeCount; ++i)
        ids.push_back("Attribute" + std::to_string(i * 7919 % 1000));
    return ids;
}

// A set like a scanned medium's: mostly numbers, every fifth a text.
PAttributes* filledSet(const std::vector<std::string>& ids)
{
    auto* set = new PAttributes;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        FVariant value = i % 5 == 0 ? FVariant(u"Some text value") : FVariant(int64(i));
        set->set(ids[i].c_str(), value, 0);
    }
    return set;
}

void BM_SetAndGetAmong130(benchmark::State& state)
{
    const auto ids = attributeIds();
    PAttributes* set = filledSet(ids);
    size_t next = 0;
    for (auto _ : state)
    {
        const char8* id = ids[next++ % ids.size()].c_str();
        // next has already moved on, so each pass stores a new number.
        FVariant value{int64(next)};
        set->set(id, value, 0);
        FVariant out;
        benchmark::DoNotOptimize(set->get(id, out));
    }
    set->release();
}
BENCHMARK(BM_SetAndGetAmong130);

void BM_CopyAttributesOf130(benchmark::State& state)
{
    const auto ids = attributeIds();
    PAttributes* source = filledSet(ids);
    for (auto _ : state)
    {
        auto* target = new PAttributes;
        copyAttributes(source, target, 0);
        benchmark::DoNotOptimize(target->count());
        // Creating and releasing the target count towards the measured time.
        target->release();
    }
    source->release();
}
BENCHMARK(BM_CopyAttributesOf130);

} // namespace
} // namespace PattributesBench
} // namespace Quelmarsh::QmMedia
