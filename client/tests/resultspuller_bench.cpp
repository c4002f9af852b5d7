/*
 * Times a whole lookup, from registering a pull to the moment its receiver is closed. The answers
 * are encoded once in advance, and a scripted server hands them out one per poll. The puller
 * fetches and decodes them on its own threads while the benchmark thread waits on the receiver's
 * journal. Every pass needs the script loaded again, a new receiver and a new id.
 */
#include "client/facade/resultspuller.h"
#include "client/tests/pulltestsupport.h"
#include "client/tests/scriptedserver.h"
#include "remote/dataobjects.h"
#include "remote/flags.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh::Obrinet
{
namespace ResultsPullerBench
{
namespace
{

constexpr int32 kMediaCount = 100000;
constexpr int32 kBlockSize = 1500;

// One block of media as a lookup sends them: five attributes each.
Structures::Int8List blockOf(int32 count)
{
    return Testing::mediaListBytes(count,
                                   [](QmMedia::PAttributes& set, int32 i)
                                   {
                                       // Cycles through 90 to 149, and the rating below through 0
                                       // to 5, so neighbouring media differ while the two texts
                                       // stay the same.
                                       set.set("Tempo", FVariant(90.0 + i % 60), 0);
                                       set.set("Rating", FVariant(int64(i % 6)), 0);
                                       set.set("Length", FVariant(int64(44100 + i)), 0);
                                       set.set("FileName", FVariant("Loop name 01.wav"), 0);
                                       set.set("FilePath", FVariant("/Users/me/Music/Loops/Loop name 01.wav"),
                                               0);
                                   });
}

std::vector<Zentrome::ResultArgs> lookupAnswers()
{
    const Structures::Int8List full = blockOf(kBlockSize);
    // 100000 % 1500 leaves 1000 media, which follow 66 full blocks and make 67 answers in all.
    const Structures::Int8List rest = blockOf(kMediaCount % kBlockSize);
    std::vector<Zentrome::ResultArgs> answers;
    for (int32 sent = 0; sent < kMediaCount; sent += kBlockSize)
    {
        Zentrome::ResultArgs answer;
        // True first at sent = 99000, where 99000 + 1500 passes 100000; that answer alone carries
        // the final flag and the shorter block.
        const bool last = sent + kBlockSize >= kMediaCount;
        answer.flags = last ? Zentrome::ResultFlags::kDone : Zentrome::ResultFlags::kRunning;
        answer.data = last && !rest.empty() ? rest : full;
        answers.push_back(std::move(answer));
    }
    return answers;
}

// 100 000 media in blocks of 1500, fetched from a scripted server over the real
// connection, decoded and handed to a receiver; the time ends when the receiver is
// closed.
void BM_PullALookupOfAHundredThousandMedia(benchmark::State& state)
{
    Testing::ScriptedServer server;
    IPtr<Client> client = server.connect();
    auto serializer = owned<MediaIO::IMediaListSerializer>(new MediaIO::MediaListSerializer);
    IPtr<ResultsPuller> puller = owned(new ResultsPuller);
    puller->initialize(serializer);
    const std::vector<Zentrome::ResultArgs> answers = lookupAnswers();

    uint64 id = 0;
    for (auto _ : state)
    {
        // Loading the script and making the receiver stay out of the measured time.
        state.PauseTiming();
        server.backend().script("getResults", answers);
        // A journal per pass, so that an "r:end" from the pass before cannot end the wait early.
        Testing::ReceiverJournal journal;
        IPtr<Testing::RecordingReceiver> receiver = owned(new Testing::RecordingReceiver("r", journal));
        receiver->countOnly = true;
        QmMedia::ScanRequest request;
        request.receiver = static_cast<QmMedia::IMediaReceiver*>(receiver.get());
        state.ResumeTiming();

        puller->addPull(++id, request, client);
        if (!journal.waitFor("r:end", std::chrono::seconds(120)) || receiver->mediaCount != kMediaCount)
            state.SkipWithError("the lookup did not arrive whole");
    }
    // Stops the puller's threads while the client and the server they use still exist.
    puller->stop();
    state.SetItemsProcessed(state.iterations() * kMediaCount);
}
// Real time is needed because the work runs on other threads, which the benchmark thread's own CPU
// time would not show.
BENCHMARK(BM_PullALookupOfAHundredThousandMedia)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace ResultsPullerBench
} // namespace Quelmarsh::Obrinet
