/*
 * Measures how long calls to a bound service object take, sent one at a time or packed into bulks.
 * Both benchmarks build a Bench, which binds one object, and then send through its roundTrip; the
 * client's callbacks count the answers, and the loops check that count. Each iteration makes 10000
 * calls either way, so the two results can be compared directly.
 */
#include "ipc/dataobjects/client.h"
#include "ipc/dataobjects/tests/server_testsupport.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::DTOIPC
{
namespace ServicepeerBench
{
namespace
{

using namespace Testing;

// A test host with one bound service object and a client that receives on the calling
// thread, so that every round trip ends as soon as its answer is handled.
struct Bench
{
    // The folder is declared first because the client's address needs it; members are destroyed in
    // reverse, so the client goes before the host. The callbacks capture this, so a Bench must
    // stay where it was built.
    Bench() : client(Client::open(clientConfig(folder.address("b"), false)))
    {
        host.configure(serverConfig(folder.address("b")));
        client->setResponseCallback(
            [this](Core::AnyObject&, Core::AnyObject& answer)
            {
                // The bind answer supplies the object id for later calls. It also raises answered,
                // which is why each iteration resets the count.
                if (answer.type() && answer.type()->fullName() == "DTOIPC::BindRemote")
                    objectId = as<BindRemote>(answer).id;
                ++answered;
                return Result::kHandled;
            });
        client->setBulkHandler(
            [this](Core::AnyObject&, Core::AnyObject& answer)
            {
                // A bulk's answer counts once per item, so 10 bulks of 1000 calls reach 10000.
                answered += int64(as<Bulk>(answer).items.size());
                return Result::kHandled;
            });
        roundTrip(bindRemote(TestHost::kBroker, false));
    }

    // Receives on the calling thread until no request is pending, so requests never overlap; a
    // failed send or receive ends the trip with false.
    bool roundTrip(Core::AnyObject request)
    {
        if (client->send(std::move(request)) != Result::kHandled) return false;
        while (client->isRequestPending())
            if (client->receive() != Result::kHandled) return false;
        return true;
    }

    SocketFolder folder;
    TestHost host;
    std::unique_ptr<Client> client;
    uint64 objectId = 0;
    int64 answered = 0;
};

void BM_SingleRemoteCalls(benchmark::State& state)
{
    constexpr int kCalls = 10000;
    // Built outside the timed loop, so connecting and binding are not measured.
    Bench bench;
    for (auto _ : state)
    {
        bench.answered = 0;
        for (int i = 0; i < kCalls; ++i)
            if (!bench.roundTrip(remoteCall(bench.objectId, "level"))) state.SkipWithError("a call failed");
        if (bench.answered != kCalls) state.SkipWithError("answers went missing");
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_SingleRemoteCalls)->Unit(benchmark::kMillisecond);

void BM_BulksOfRemoteCalls(benchmark::State& state)
{
    constexpr int kBulks = 10;
    constexpr int kCallsPerBulk = 1000;
    Bench bench;
    for (auto _ : state)
    {
        bench.answered = 0;
        for (int b = 0; b < kBulks; ++b)
        {
            Bulk bulk;
            for (int i = 0; i < kCallsPerBulk; ++i)
                bulk.items.push_back(remoteCall(bench.objectId, "level"));
            if (!bench.roundTrip(makeBulk(std::move(bulk)))) state.SkipWithError("a bulk failed");
        }
        if (bench.answered != kBulks * kCallsPerBulk) state.SkipWithError("answers went missing");
    }
    state.SetItemsProcessed(state.iterations() * kBulks * kCallsPerBulk);
}
BENCHMARK(BM_BulksOfRemoteCalls)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ServicepeerBench
} // namespace Quelmarsh::DTOIPC
