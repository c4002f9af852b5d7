#include "framework/services/fconsolelogger.h"
#include "framework/services/fmessage.h"
#include "framework/services/fmessenger.h"
#include "framework/services/ftimestamper.h"
#include "framework/services/logentry.h"
#include "framework/services/ringbufferadapter.h"

#include "cm/cmringbuffer.h"

#include <benchmark/benchmark.h>

namespace Quelmarsh
{
namespace LoggingBench
{
namespace
{

// Formatting one line and handing it to a logger that drops it.
void logIntoDebugLogger(benchmark::State& state)
{
    auto* logger = new FDebugLogger;
    long long counter = 0;
    for (auto _ : state)
        logPrintf(logger, "Scan of %s: %lld files, %.2f s\n", "/Volumes/Samples", ++counter, 1.5);
    logger->release();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(logIntoDebugLogger);

// The producer's path: a time read and a copy into the ring. The ring is emptied
// outside the timing whenever it fills.
void stampText(benchmark::State& state)
{
    auto* adapter = new RingBufferAdapter(new CmRingBuffer(1 << 20));
    FTimeStamper stamper("bench", adapter);
    for (auto _ : state)
    {
        if (!stamper.stampText("buffer done"))
        {
            state.PauseTiming();
            adapter->reset();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(stampText);

class Sink : public CmObject
{
public:
    int32 notify(FMessage*) override { return 1; }
};

// Posting 1000 messages and delivering them with one flush.
void postAndFlush(benchmark::State& state)
{
    FMessenger messenger;
    Sink sink;
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
            messenger.post(&sink, new FMessage("PathChanged"), false, 0);
        messenger.flushPosted();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(postAndFlush);

} // namespace
} // namespace LoggingBench
} // namespace Quelmarsh
