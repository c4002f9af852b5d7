#include "media/service/varnholdaccess.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::QmMedia
{
namespace VarnholdaccessBench
{
namespace
{

// One access scope asking one question: the cost every component pays per use of a
// facade service. Eight threads share the 10 million scopes.
void accessScopeWithOneQuery(benchmark::State& state)
{
    for (auto _ : state)
    {
        VarnholdAccess access;
        benchmark::DoNotOptimize(access.isAlive());
    }
}
BENCHMARK(accessScopeWithOneQuery)->Threads(8)->Iterations(10'000'000 / 8);

} // namespace
} // namespace VarnholdaccessBench
} // namespace Quelmarsh::QmMedia
