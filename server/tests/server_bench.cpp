/*
 * Measures the two routes by which a server hands data to its clients: the MessageQueue, once with
 * eight threads fetching broadcasts and once with many mostly idle clients, and the
 * BackendReceiver, which encodes blocks of media and gives them out as bytes. Preparation that is
 * not to be measured stands before the benchmark loop.
 */
#include "base/iptr.h"
#include "media/model/io/medialistserializer.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "server/backendreceiver.h"
#include "server/messagequeue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace Quelmarsh::Zentrome
{
namespace ServerBench
{
namespace
{

// Eight clients each fetch the same 10 000 broadcasts, concurrently.
void EightClientsFetchTenThousandMessages(benchmark::State& state)
{
    constexpr int kMessages = 10000;
    constexpr int kClients = 8;
    ResultArgs message;
    // Must not be 0, because the fetching threads recognise a message by its non-zero flags.
    message.flags = 0x21;
    message.results.raw = "<changes/>";
    for (auto _ : state)
    {
        auto queue = owned(new MessageQueue);
        // Each client calls once before anything is posted. Its thread below waits for all 10 000
        // broadcasts and would loop for ever if one did not reach it.
        for (uint64 client = 1; client <= kClients; ++client)
            queue->getMessage(1000 + client);
        for (int i = 0; i < kMessages; ++i)
            queue->post(message, MessageQueue::kEveryClient, 0);

        std::vector<std::thread> clients;
        for (uint64 client = 1; client <= kClients; ++client)
            clients.emplace_back(
                [&queue, client]
                {
                    // An answer with flags 0 is not counted, and the thread asks again at once.
                    for (int received = 0; received < kMessages;)
                        if (queue->getMessage(1000 + client).flags != 0) ++received;
                });
        for (std::thread& thread : clients)
            thread.join();
    }
    // 10 000 messages for 8 clients count as 80 000 items per iteration.
    state.SetItemsProcessed(state.iterations() * kMessages * kClients);
}
// Real time is used because the work happens in other threads, which the main thread's CPU time
// would not include.
BENCHMARK(EightClientsFetchTenThousandMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

// The polls of fifty idle clients, one after another as the serving thread takes them,
// with one broadcast now and then: what each connected client costs the others.
void FiftyIdleClientsPoll(benchmark::State& state)
{
    constexpr uint64 kClients = 50;
    ResultArgs message;
    message.flags = 0x40;
    auto queue = owned(new MessageQueue);
    int64 polls = 0;
    for (auto _ : state)
    {
        // With 50 clients taking turns, 1000 polls are 20 rounds, so a client meets a new
        // broadcast about once in 20 of its polls.
        if (polls % 1000 == 0) queue->post(message, MessageQueue::kEveryClient, 0);
        benchmark::DoNotOptimize(queue->getMessage(1000 + uint64(polls) % kClients));
        ++polls;
    }
    state.SetItemsProcessed(polls);
}
BENCHMARK(FiftyIdleClientsPoll)->Unit(benchmark::kMicrosecond);

// One query of 100 000 media delivered in blocks of the receiver's largest size, each
// encoded on arrival, then drained block by block.
void ReceiverEncodesAndDrainsOneHundredThousandMedia(benchmark::State& state)
{
    constexpr int kMedia = 100000;
    auto serializer = owned(new MediaIO::MediaListSerializer);
    // Built once outside the timed loop and delivered again in each iteration, so creating the
    // media is not part of the result.
    std::vector<IPtr<QmMedia::ListAdapter<QmMedia::IMedium>>> blocks;
    for (int first = 0; first < kMedia; first += BackendReceiver::kMaxBatchSize)
    {
        auto block = owned(new QmMedia::ListAdapter<QmMedia::IMedium>);
        // The upper bound is cut to kMedia, so the last block may be shorter than the others.
        for (int i = first; i < std::min(kMedia, first + BackendReceiver::kMaxBatchSize); ++i)
        {
            auto* set = new QmMedia::PAttributes;
            set->set("FileName", FVariant("Loop name 01"), 0);
            set->set("Rating", FVariant(int64(i % 5)), 0);
            set->set("Tempo", FVariant(90.0 + i % 60), 0);
            QmMedia::ProxyMedium* proxy = QmMedia::ProxyMedium::createFromAttributes(set);
            block->addItem(proxy);
            proxy->release();
        }
        blocks.push_back(std::move(block));
    }

    for (auto _ : state)
    {
        // A new receiver per iteration, since the previous one has been marked done.
        auto receiver = owned(new BackendReceiver(serializer.get(), 0));
        for (auto& block : blocks)
        {
            // Without this the first iteration would use up the reference held in blocks, and
            // later ones would deliver freed lists.
            block->addRef(); // the receiver takes one reference per block
            receiver->onResult(block.get());
        }
        receiver->setDone();
        Structures::Int8List bytes;
        // Runs until takeResult returns false, which it does once the queued blocks are used up.
        while (receiver->takeResult(bytes))
            benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * kMedia);
}
BENCHMARK(ReceiverEncodesAndDrainsOneHundredThousandMedia)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ServerBench
} // namespace Quelmarsh::Zentrome
