#include "ipc/dataobjects/tests/remoteobject_testsupport.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::DTOIPC
{
namespace RemoteobjectBench
{
namespace
{

using namespace Testing;

constexpr int kCalls = 1000;

// Counts the answers of one round of calls.
Handler counting(int& answered)
{
    return [&answered](Core::AnyObject&, Core::AnyObject&)
    {
        ++answered;
        return Result::kHandled;
    };
}

// A thousand calls queued one by one: a request and an answer each.
void BM_RemoteCallsSingly(benchmark::State& state)
{
    RemoteWorld world;
    EchoProxy proxy(world.binding);
    for (auto _ : state)
    {
        int answered = 0;
        for (int i = 0; i < kCalls; ++i)
            proxy.call("level", counting(answered));
        if (!world.pumpUntil([&] { return answered == kCalls; }))
            state.SkipWithError("calls went unanswered");
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_RemoteCallsSingly)->Unit(benchmark::kMillisecond);

// The same thousand calls in one bulk: one request and one answer.
void BM_RemoteCallsInOneBulk(benchmark::State& state)
{
    RemoteWorld world;
    EchoProxy proxy(world.binding);
    for (auto _ : state)
    {
        int answered = 0;
        proxy.beginBulk("bench");
        for (int i = 0; i < kCalls; ++i)
            proxy.call("level", counting(answered));
        proxy.endBulk();
        if (!world.pumpUntil([&] { return answered == kCalls; }))
            state.SkipWithError("calls went unanswered");
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_RemoteCallsInOneBulk)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace RemoteobjectBench
} // namespace Quelmarsh::DTOIPC
