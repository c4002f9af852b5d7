/*
 * Measures three registry requests under one to four threads: lookup by full name, lookup by wire
 * name, and a walk over a type's field table. They share one record type with a base, which is
 * registered before the timed loop by whichever benchmark asks first.
 */
#include "core/typeregistry.h"

#include "core/tests/typeregistry_testsupport.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::Core
{
namespace TyperegistryBench
{
namespace
{

struct BenchBase
{
    int32 base = 0;
};
struct BenchRecord : BenchBase
{
    int32 a = 0;
    int64 b = 0;
    int32 c = 0;
};

const TypeInfo* benchType()
{
    // Several benchmark threads can arrive here together. The initialisation of a local static
    // runs the lambda once and makes the others wait until the types exist.
    static const TypeInfo* type = []
    {
        TypeRegistry& registry = TypeRegistry::instance();
        registry.registerType(Testing::fullRegistrationOf<int32>("Bench::Int32"));
        registry.registerType(Testing::fullRegistrationOf<int64>("Bench::Int64"));
        // The base goes in before the record that refers to it by name.
        TypeInfo* base = registry.registerType(registrationOf<BenchBase>("Bench::Base"));
        registry.addField(base, Testing::fieldOf<&BenchBase::base>("base", "Bench::Int32"));
        const BaseInfo bases[] = {Testing::baseOf<BenchRecord, BenchBase>("Bench::Base")};
        TypeRegistration registration = registrationOf<BenchRecord>("Bench::DataObjects::Record");
        registration.bases = bases;
        registration.baseCount = 1;
        // The alias stands for the last part of the name on the wire, so the wire lookup asks for
        // Bench::DataObjects::record.
        registration.wireAlias = "record";
        TypeInfo* record = registry.registerType(registration);
        registry.addField(record, Testing::fieldOf<&BenchRecord::a>("a", "Bench::Int32"));
        registry.addField(record, Testing::fieldOf<&BenchRecord::b>("b", "Bench::Int64"));
        registry.addField(record, Testing::fieldOf<&BenchRecord::c>("c", "Bench::Int32"));
        return record;
    }();
    return type;
}

void lookupByName(benchmark::State& state)
{
    // Registers the type ahead of the loop, so that the loop times lookups of a known name.
    benchType();
    TypeRegistry& registry = TypeRegistry::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.lookup("Bench::DataObjects::Record"));
}
BENCHMARK(lookupByName)->ThreadRange(1, 4);

void lookupByWireName(benchmark::State& state)
{
    benchType();
    TypeRegistry& registry = TypeRegistry::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.findByWireName("Bench::DataObjects::record"));
}
BENCHMARK(lookupByWireName)->ThreadRange(1, 4);

void fieldsOfCachedType(benchmark::State& state)
{
    const TypeInfo* type = benchType();
    TypeRegistry& registry = TypeRegistry::instance();
    // Local to the benchmark function, so threads do not share it.
    BenchRecord record;
    for (auto _ : state)
    {
        // After the first request the table is fetched ready-made, and the loop times that fetch
        // plus resolving the entries.
        const MappedFields& fields = registry.fieldsOf(type, 1);
        for (const FieldEntry& entry : fields.entries())
            benchmark::DoNotOptimize(entry.resolve(&record));
    }
}
BENCHMARK(fieldsOfCachedType)->ThreadRange(1, 4);

} // namespace
} // namespace TyperegistryBench
} // namespace Quelmarsh::Core
