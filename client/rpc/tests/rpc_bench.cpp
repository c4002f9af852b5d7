/*
 * Measures calls over the whole path, from encoding through the sockets to the kept promise, with
 * both ends in one process. The dispatcher comes first because the context's queues need it, and
 * the receive loop starts only once the sender is attached. All users of the dispatcher live in
 * the inner block, so they are gone before it is destroyed.
 */
#include "client/dispatch/globaldispatcher.h"
#include "client/rpc/context.h"
#include "client/rpc/senderendpoint.h"
#include "client/rpc/tests/peer_testsupport.h"
#include "system/threading/futureimpl.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::RPC
{
namespace RpcBench
{
namespace
{

using namespace Testing;

// 100 000 calls of ping to a peer that answers each at once; the endpoint keeps 128
// of them in flight, and the time ends when the last answer has been completed.
void BM_CallsToAnEchoingPeer(benchmark::State& state)
{
    IPC::Testing::SocketFolder folder;
    Dispatcher::createDispatcher("bench", 1, 0, true);
    {
        // The final false stops the peer from storing every request, which would add its own cost
        // to the measurement.
        AnsweringPeer peer(
            folder.address("peer"), folder.address("peer.sec"),
            [](const Core::String&, const Core::String& argument) { return argument; }, false);
        IPC::EndpointConfig config;
        config.address = folder.address("peer");
        config.secondaryAddress = folder.address("peer.sec");
        config.type = IPC::kPair;
        IPC::MessageEndpointGroup group(NanoMsg::messageSystem());
        IPC::IMessageEndpoint* endpoint = group.addEndpoint(config);

        auto context = owned(new Context());
        auto sender = context->createSenderEndpoint();
        sender->setEndpoint(endpoint);
        group.startLoop(IPC::MessageEndpointGroup::kReceiveLoop, {});

        const Core::String argument = "12345";
        for (auto _ : state)
        {
            for (int i = 0; i < 100000; ++i)
            {
                auto call = makeCall(ITestCalls::type(), "ping");
                addArgument(*call->values, RTK::typeIdOf<Core::String>(), &argument);
                auto promise = owned(Threading::Detail::FuturePromiseImpl<int32>::create());
                sender->send(0, nullptr, std::move(call), IPtr<Threading::IAnyFuturePromise>(promise.get()));
            }
            sender->waitForResponses();
        }
        // The loop delivers into the sender, so it has to stop before the block's end destroys the
        // sender.
        group.stopLoops();
    }
    Dispatcher::destroyGlobalDispatcher();
}
// One iteration already makes 100 000 calls. Real time is used because much of the work runs on
// other threads.
BENCHMARK(BM_CallsToAnEchoingPeer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace RpcBench
} // namespace Quelmarsh::RPC
