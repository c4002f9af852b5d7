/*
 * Measures how fast CommitScheduler finds queued media by their address, with all of them handed
 * over in a single list.
 */
#include "media/database/commitscheduler.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"
#include "media/model/stdmedium.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace Quelmarsh::QmMedia::MediaService
{
namespace CommitschedulerBench
{
namespace
{

constexpr int kQueued = 10'000;

class PlainMedium : public StdMedium
{
};

// Lookups by identity among 10 000 queued media (the service is not active, so the
// scheduler's thread leaves them queued).
void BM_GetMediumFromQueue(benchmark::State& state)
{
    auto* scheduler = new CommitScheduler(nullptr, nullptr);
    auto* list = new ListAdapter<IMedium>;
    std::vector<uint64> positions;
    for (int i = 0; i < kQueued; ++i)
    {
        auto* medium = new PlainMedium;
        list->addItem(medium);
        // The address serves as the lookup key, so the media must stay alive until the loop ends;
        // the list's own reference ensures that after the release below.
        positions.push_back(reinterpret_cast<uintptr_t>(medium));
        medium->release();
    }
    scheduler->scheduleCommit(list);
    for (auto _ : state)
    {
        // A found medium comes with a reference that has to be given back, or the count would grow
        // with each pass.
        for (uint64 position : positions)
            if (IMedium* found = scheduler->getMediumFromQueue(position)) found->release();
    }
    state.SetItemsProcessed(state.iterations() * kQueued);
    scheduler->stop();
    scheduler->release();
    list->release();
}
BENCHMARK(BM_GetMediumFromQueue)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace CommitschedulerBench
} // namespace Quelmarsh::QmMedia::MediaService
