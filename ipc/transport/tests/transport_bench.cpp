/*
 * Measures the round trip of a request and its reply between two endpoint groups in one process,
 * each with its own receive loop thread. The benchmark's thread sends the payload, the server's
 * loop passes it to Echo, which answers from inside onMessage, and the client's loop passes the
 * reply to Answers, whose semaphore lets the next iteration begin.
 */
#include "ipc/transport/messageendpointgroup.h"
#include "ipc/transport/nanomsgsystem.h"
#include "ipc/transport/tests/transport_testsupport.h"
#include "system/threading/semaphore.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::IPC
{
namespace TransportBench
{
namespace
{

using namespace Testing;

// Answers every request with its own bytes.
class Echo final : public IMessageReceiver
{
public:
    // Used without a null check, so it has to be set before the server's loop starts.
    IMessageEndpoint* endpoint = nullptr;
    void onMessage(IBStream* message) override
    {
        const std::string text = readAll(message);
        sendText(*endpoint, text, uint32(text.size()));
    }
    bool flush() override { return false; }
};

// Lets the caller wait for each answer.
class Answers final : public IMessageReceiver
{
public:
    std::unique_ptr<Threading::Semaphore> arrived = Threading::Semaphore::create(0);
    void onMessage(IBStream*) override { arrived->signal(1); }
    bool flush() override { return false; }
};

// One request and its reply per iteration, each side served by its receive loop.
void RequestReplyThroughReceiveLoops(benchmark::State& state)
{
    SocketFolder folder;
    IMessageSystem& system = *NanoMsg::messageSystem();
    MessageEndpointGroup server(&system);
    MessageEndpointGroup client(&system);
    Echo echo;
    Answers answers;
    echo.endpoint = server.addEndpoint(endpointConfig(kReply, 1, folder.address("bench")));
    echo.endpoint->setReceiver(&echo);
    IMessageEndpoint* request = client.addEndpoint(endpointConfig(kRequest, 0, folder.address("bench")));
    request->setReceiver(&answers);
    server.startLoop(MessageEndpointGroup::kReceiveLoop, {});
    client.startLoop(MessageEndpointGroup::kReceiveLoop, {});

    const std::string payload(std::size_t(state.range(0)), 'p');
    for (auto _ : state)
    {
        // Waiting for the answer before the next send keeps one request under way at a time.
        if (!sendText(*request, payload, uint32(payload.size())) || !answers.arrived->wait(20000))
        {
            state.SkipWithError("no answer");
            break;
        }
    }
    // The payload counts twice, out and back: 100 bytes over 10000 iterations make 2,000,000.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(RequestReplyThroughReceiveLoops)->Arg(100)->Arg(64 * 1024)->Iterations(10000)->UseRealTime();

} // namespace
} // namespace TransportBench
} // namespace Quelmarsh::IPC
