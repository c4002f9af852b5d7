/*
 * Times taking and giving back a reference, and turning an id into text and back in its plain and
 * registry forms.
 */
#include "base/fobject.h"
#include "base/fuid.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh
{
namespace FobjectBench
{
namespace
{

void referenceCounting(benchmark::State& state)
{
    FObject* object = new FObject;
    for (auto _ : state)
    {
        // The count goes from 1 to 2 and back, so the object survives the loop. Each thread has
        // its own object, so four threads do not contend for one counter.
        object->addRef();
        benchmark::DoNotOptimize(object->release());
    }
    object->release();
}
BENCHMARK(referenceCounting)->Threads(1)->Threads(4);

void idToString(benchmark::State& state)
{
    FUID id(0xF52B7AAE, 0xDE72416D, 0x8AF18ACE, 0x9DD7BD5E);
    // The registry form is longest: 32 digits, 4 hyphens, 2 braces and the terminator make 39.
    char8 text[40];
    for (auto _ : state)
    {
        id.toString(text);
        id.toRegistryString(text);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(idToString);

void idFromString(benchmark::State& state)
{
    FUID id;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(id.fromString("F52B7AAEDE72416D8AF18ACE9DD7BD5E"));
        benchmark::DoNotOptimize(id.fromRegistryString("{F52B7AAE-DE72-416D-8AF1-8ACE9DD7BD5E}"));
    }
}
BENCHMARK(idFromString);

} // namespace
} // namespace FobjectBench
} // namespace Quelmarsh
