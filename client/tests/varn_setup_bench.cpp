/*
 * Times how fast an unconnected facade finds registered attribute records, once through
 * lookupAttributeRecord and once through provideAttributeRecord. Both benchmarks share one facade,
 * built on first use, and run the same loop over its ids, so their figures can be compared.
 */
#include "client/facade/varn.h"

#include "framework/filesystem/native/systemfolders.h"
#include "media/model/iattributerecord.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace VarnSetupBench
{
namespace
{

using namespace Quelmarsh;

constexpr int kAttributes = 100;
constexpr int kQuestions = 100000;

// An unconnected facade (an empty registry in a folder of its own, so no server is
// found or started) with 100 registered attributes: every question is a hit.
struct Facade
{
    Facade()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/qm-varnbench-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "QUELMARSH_SYSTEM_DATA"})
            ::setenv(name, root.c_str(), 1);
        // Has to follow the setenv calls and precede the facade's creation, so that folders are
        // looked up under the new root.
        SystemFolders::forgetForTests();
        facade = owned(Obrinet::Varn::create(nullptr));
        for (int index = 0; index < kAttributes; ++index)
        {
            ids.push_back("Attribute" + std::to_string(index));
            // Two letters keep the names distinct beyond 26: index 27 gives "Name Bb", index 99
            // gives "Name Vd".
            const std::u16string name = u"Name " + std::u16string(1, char16(u'A' + index % 26)) +
                                        std::u16string(1, char16(u'a' + index / 26));
            facade->registerAttribute(ids.back().c_str(), name.c_str(), QmMedia::kAttributeText, 2, 0,
                                      nullptr);
        }
    }
    ~Facade()
    {
        // Members are destroyed after this body, so the facade is released by hand before its
        // folder is deleted.
        facade = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::string root;
    IPtr<Obrinet::Varn> facade;
    std::vector<std::string> ids;
};

Facade& facade()
{
    // Built by the first benchmark to run, before its timed loop starts, so setup is not measured.
    static Facade made;
    return made;
}

template <class Ask>
void askEveryId(benchmark::State& state, Ask ask)
{
    Facade& world = facade();
    for (auto _ : state)
    {
        int found = 0;
        // The 100000 questions cycle through 100 ids, asking for each id 1000 times per iteration.
        for (int question = 0; question < kQuestions; ++question)
            if (ask(*world.facade, world.ids[size_t(question % kAttributes)].c_str())) ++found;
        if (found != kQuestions) state.SkipWithError("a registered record was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kQuestions);
}

void LookupAttributeRecordHits(benchmark::State& state)
{
    askEveryId(state, [](Obrinet::Varn& varn, const char8* id) { return varn.lookupAttributeRecord(id); });
}
BENCHMARK(LookupAttributeRecordHits)->Unit(benchmark::kMillisecond);

void ProvideAttributeRecordHits(benchmark::State& state)
{
    askEveryId(state, [](Obrinet::Varn& varn, const char8* id) { return varn.provideAttributeRecord(id); });
}
BENCHMARK(ProvideAttributeRecordHits)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace VarnSetupBench
