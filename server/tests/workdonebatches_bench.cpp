#include "server/workdonebatches.h"

#include "base/iptr.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/databasechangeitem.h"
#include "media/model/io/changeitemlistserializer.h"
#include "media/model/listadapter.h"
#include "media/model/proxymedium.h"
#include "server/messagequeue.h"

#include <benchmark/benchmark.h>

#include <string>

namespace Quelmarsh::Zentrome
{
namespace
{

// After the factory set-up; one medium in ten that changes was updated by a client.
class UpdatedEveryTenth final : public WorkDoneSource
{
public:
    bool isFactorySetupDone() const override { return true; }
    std::optional<MediumUpdater> updaterOf(QmMedia::IMedium* medium) override
    {
        if (medium != updated) return std::nullopt;
        return MediumUpdater{1001, 77};
    }
    std::optional<uint64> takeImportRequest(const std::string&) override { return std::nullopt; }

    QmMedia::IMedium* updated = nullptr;
};

// The work-done handling of 100 000 changes of every type: runs of broadcast changes
// cut by ignored ones, medium changes of which every tenth is addressed, and unknown
// types, written into messages of a queue of the benchmark's own.
void WorkDoneOfOneHundredThousandMixedChanges(benchmark::State& state)
{
    constexpr int32 kChanges = 100000;
    const auto path = owned(FNPath::newFromUtf8("/Music/Drums/kick.wav"));
    const auto updated =
        owned<QmMedia::IMedium>(QmMedia::ProxyMedium::createWithPath(path->asInterface(), nullptr));
    const auto other = owned<QmMedia::IMedium>(QmMedia::ProxyMedium::createWithPath(path->asInterface(), nullptr));
    auto changes = owned(new QmMedia::ListAdapter<QmMedia::IDataBaseChangeItem>);
    for (int32 index = 0; index < kChanges; ++index)
    {
        const int32 type = index % 11; // 0 … 9 and the unknown 10
        auto item = owned(new QmMedia::DataBaseChangeItem);
        item->setType(type);
        item->setPath(path->asInterface());
        if (type == 3) item->setMedium(index % 10 == 3 ? updated.get() : other.get());
        changes->addItem(item.get());
    }
    UpdatedEveryTenth source;
    source.updated = updated.get();
    const auto serializer = owned<MediaIO::IChangeItemListSerializer>(new MediaIO::ChangeItemListSerializer);

    for (auto _ : state)
    {
        const auto queue = owned(new MessageQueue);
        postWorkDone(*changes, source, *queue, serializer.get());
        benchmark::DoNotOptimize(queue.get());
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(WorkDoneOfOneHundredThousandMixedChanges)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Quelmarsh::Zentrome
