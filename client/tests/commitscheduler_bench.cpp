#include "client/facade/clientcommitscheduler.h"
#include "client/facade/icommitschedulercontext.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/stdmedium.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace Quelmarsh::QmMedia
{
namespace CommitschedulerBench
{
namespace
{

constexpr int kQueued = 10'000;

class PlainMedium : public StdMedium
{
};

// A facade that is terminating: the worker ends at once and leaves the queue as it is.
class DoneContext final : public ICommitSchedulerContext
{
public:
    void onLocalCommitQueueChanged() override {}
    void onLocalCommitUpdateMedium(ITList<IMedium>*) override {}
    IHostClasses* getHostClasses() override { return nullptr; }
    IMediumFactory* getMediaRegistry() override { return nullptr; }
    bool isDone() override { return true; }
};

// Lookups by identity among 10 000 queued media, every one of them found.
void BM_GetMediumFromQueue(benchmark::State& state)
{
    DoneContext context;
    auto* scheduler = new ClientCommitScheduler(&context);
    auto* list = new ListAdapter<IMedium>;
    std::vector<IMedium*> media;
    for (int i = 0; i < kQueued; ++i)
    {
        auto* medium = new PlainMedium;
        list->addItem(medium);
        media.push_back(medium);
        medium->release();
    }
    scheduler->scheduleCommit(list);
    for (auto _ : state)
    {
        for (IMedium* medium : media)
            if (IMedium* found = scheduler->getMediumFromQueue(medium)) found->release();
    }
    state.SetItemsProcessed(state.iterations() * kQueued);
    scheduler->finishCommit(true);
    scheduler->release();
    list->release();
}
BENCHMARK(BM_GetMediumFromQueue)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace CommitschedulerBench
} // namespace Quelmarsh::QmMedia
