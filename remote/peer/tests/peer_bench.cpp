/*
 * Measures the way of a remote call from a client to the server's backend and back, over a real
 * socket address in one process. One benchmark waits for each answer, the other sends a bulk and
 * waits for its last call.
 */
#include "ipc/dataobjects/tests/server_testsupport.h"
#include "remote/clientcontext.h"
#include "remote/peer/peercontext.h"
#include "remote/peer/tests/peer_testsupport.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::Zentrome
{
namespace PeerBench
{
namespace
{

// A running peer context with a recording backend and one bound client.
struct BoundWorld
{
    BoundWorld()
    {
        Peer::createContext(server, DTOIPC::Testing::serverConfig(address));
        Client::Context::create(client, DTOIPC::Testing::clientConfig(address));
        // Waits for the bind to finish, so that its cost stays out of the measured loops.
        client->bindStub()->wait(20000);
    }
    ~BoundWorld()
    {
        client.reset();
        Peer::destroyContext(server);
    }

    IPC::Testing::SocketFolder folder;
    std::string address = folder.address("varn");
    // Declared before the server, so the backend is published when the context connects its
    // default client and outlives the context.
    Testing::PublishedBackend published;
    std::unique_ptr<Peer::Context> server;
    std::unique_ptr<Client::Context> client;
};

void getMessageRoundTrips(benchmark::State& state)
{
    BoundWorld world;
    RVarn& remote = *world.client->remoteService();
    for (auto _ : state)
    {
        for (int i = 0; i < 10000; ++i)
            remote.getMessage()->wait(20000);
        // The log grows by 10000 entries per round; it is emptied outside the measured time.
        state.PauseTiming();
        world.published.backend.calls.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(getMessageRoundTrips)->Unit(benchmark::kMillisecond);

void bulkOfIncludes(benchmark::State& state)
{
    BoundWorld world;
    RVarn& remote = *world.client->remoteService();
    const EncodedString uri("file:///media/loop.wav");
    for (auto _ : state)
    {
        remote.beginBulk("includes");
        Future<void> last;
        for (int i = 0; i < 1000; ++i)
            last = remote.include(uri, 0);
        remote.endBulk();
        // The wait comes after endBulk and takes the last of the 1000 futures; the earlier ones
        // are dropped.
        last->wait(20000);
        state.PauseTiming();
        world.published.backend.calls.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(bulkOfIncludes)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace PeerBench
} // namespace Quelmarsh::Zentrome
