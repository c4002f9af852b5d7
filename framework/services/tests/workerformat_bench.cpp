#include "framework/services/fworkerthread.h"
#include "framework/services/uformatedvalue.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace Quelmarsh
{
namespace WorkerformatBench
{
namespace
{

// A job that tells the producer when it is done.
class HandOffJob : public FWorkClass
{
public:
    void performThreadWork(void*) override {}
    void finished() override
    {
        {
            std::lock_guard guard(mutex);
            done = true;
        }
        signal.notify_one();
    }
    void cancelWork(bool) override {}

    void waitDone()
    {
        std::unique_lock lock(mutex);
        signal.wait(lock, [&] { return done; });
        done = false;
    }

private:
    std::mutex mutex;
    std::condition_variable signal;
    bool done = false;
};

// One job queued, run on the worker and finished, round trip.
void workerHandOff(benchmark::State& state)
{
    auto* worker = new FWorkerThread("Bench Worker", 0);
    HandOffJob job;
    for (auto _ : state)
    {
        worker->addJob(&job, nullptr);
        job.waitDone();
    }
    worker->terminate();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(workerHandOff);

// A table of values of every kind that reads back, as a media list shows them.
void formatTable(benchmark::State& state)
{
    struct Cell
    {
        int64 value;
        int32 kind;
    };
    const Cell cells[] = {
        {44100, UFormatedValue::kSampleRate}, {2, UFormatedValue::kChannels},
        {24, UFormatedValue::kBitDepth},      {320000, UFormatedValue::kBitRate},
        {734003200, UFormatedValue::kSize},   {3725, UFormatedValue::kDuration},
        {123456, UFormatedValue::kPlain},     {0xBEEF, UFormatedValue::kHex},
    };
    String out;
    for (auto _ : state)
        for (const Cell& cell : cells)
            benchmark::DoNotOptimize(UFormatedValue::format(out, cell.value, cell.kind).text16());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(cells)));
}
BENCHMARK(formatTable);

} // namespace
} // namespace WorkerformatBench
} // namespace Quelmarsh
