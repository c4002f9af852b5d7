/*
 * Times requests going through a response queue: the benchmark thread pushes texts, a peer in the
 * same process echoes each one, and the answers run the counting handlers on the client's receive
 * loop. The two threads meet in an atomic counter, which tells when a round of pushes is complete.
 */
#include "ipc/dataobjects/clientresponsequeue.h"
#include "ipc/dataobjects/tests/client_testsupport.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::DTOIPC
{
namespace ClientresponsequeueBench
{
namespace
{

using namespace Testing;

// 10 000 pushes, each answered by the peer and completed on the client's receive loop.
void BM_QueueRoundTrips(benchmark::State& state)
{
    constexpr int kPushes = 10000;
    SocketFolder folder;
    TestPeer peer(folder.address("b"));
    std::unique_ptr<Client> client = Client::open(clientConfig(folder.address("b")));
    ClientResponseQueue queue(*client);
    std::atomic<int> answered{0};
    Client* target = client.get();

    for (auto _ : state)
    {
        answered = 0;
        for (int i = 0; i < kPushes; ++i)
            queue.push([target](Core::AnyObject&, Core::AnyObject&) { return target->send(str("ping")); },
                       [&answered](Core::AnyObject&, Core::AnyObject&)
                       {
                           ++answered;
                           return Result::kHandled;
                       });
        queue.join(Threading::kWaitForever);
        // The return of join does not prove that every answer was handled, since a handler
        // answering failed wakes it too, so the counter decides.
        if (!eventually([&] { return answered.load() == kPushes; }))
            state.SkipWithError("answers went missing");
    }
    state.SetItemsProcessed(state.iterations() * kPushes);
    client.reset(); // before the queue its callables refer to
}
BENCHMARK(BM_QueueRoundTrips)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ClientresponsequeueBench
} // namespace Quelmarsh::DTOIPC
