/*
 * A test gives the scheduler this context, runs commits and then looks at what arrived. Calls that
 * can come from the scheduler's worker append to the batches and the notice count under one mutex,
 * and the test reads both back as copies under the same mutex. A test first waits for the batches
 * it expects, then takes them, then reduces attributes to comparable entries.
 */
#pragma once

// What the commit scheduler's tests share: a context that records what the scheduler
// tells it, and proxy media of files.

#include "base/iptr.h"
#include "client/facade/icommitschedulercontext.h"
#include "client/testhost/mediaregistry.h"
#include "client/testhost/testhost.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/ihostclasses.h"
#include "media/model/iattributes.h"
#include "media/model/itlist.h"
#include "media/model/proxymedium.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Quelmarsh::Obrinet::Testing
{

class RecordingCommitContext final : public QmMedia::ICommitSchedulerContext
{
public:
    using Batch = std::vector<IPtr<QmMedia::IMedium>>;

    explicit RecordingCommitContext(TestHost::Host* host = nullptr,
                                    QmMedia::IMediumFactory* registry = nullptr)
        : registry(registry)
    {
        // Without a host, hostClasses stays null and getHostClasses answers null.
        if (host) hostClasses = owned(queryInterfaceOf<IHostClasses>(host->context()));
    }

    void onLocalCommitQueueChanged() override
    {
        std::lock_guard guard(mutex);
        ++notices;
    }
    void onLocalCommitUpdateMedium(QmMedia::ITList<QmMedia::IMedium>* media) override
    {
        // Filled before the lock, so the mutex is held just for the move. The IPtr entries keep
        // the media alive after the scheduler lets go of its list.
        Batch batch;
        for (int32 i = 0; i < media->size(); ++i)
            batch.emplace_back(media->at(i));
        std::lock_guard guard(mutex);
        batches.push_back(std::move(batch));
        changed.notify_all();
    }
    IHostClasses* getHostClasses() override { return hostClasses.get(); }
    QmMedia::IMediumFactory* getMediaRegistry() override { return registry; }
    bool isDone() override { return done; }

    // False when fewer batches came within ten seconds.
    bool waitForBatches(size_t count)
    {
        std::unique_lock guard(mutex);
        // The count is the total since construction, and batches that came before the call count
        // too: after two batches, waiting for 2 returns at once, and the next one needs 3.
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return batches.size() >= count; });
    }
    std::vector<Batch> takenBatches()
    {
        // A copy: the record is not emptied, so a later call gives the earlier batches again.
        std::lock_guard guard(mutex);
        return batches;
    }
    int32 noticeCount()
    {
        std::lock_guard guard(mutex);
        return notices;
    }

    // Atomic because a test may set it while the scheduler's thread asks isDone, which takes no
    // lock.
    std::atomic<bool> done{false};

private:
    IPtr<IHostClasses> hostClasses;
    QmMedia::IMediumFactory* registry;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Batch> batches;
    int32 notices = 0;
};

// A proxy medium of the file, with one reference for the caller.
inline IPtr<QmMedia::IMedium> proxyOfFile(const std::string& file)
{
    IPtr<FNPath> path = owned(FNPath::newFromUtf8(file));
    return owned<QmMedia::IMedium>(QmMedia::ProxyMedium::createWithPath(path->asInterface(), nullptr));
}

// The integer of an attribute and its flag word; -1 and 0 when the set has none.
struct IntegerEntry
{
    int64 value = -1;
    uint32 flags = 0;
    bool operator==(const IntegerEntry&) const = default;
};

// An attribute of another kind gives the same entry as a missing one, and so does a stored -1 with
// no flags.
inline IntegerEntry integerEntry(QmMedia::IMedium* medium, const char8* id)
{
    IntegerEntry entry;
    FVariant value;
    QmMedia::IAttributes* attributes = medium->getAttributes();
    if (!attributes || attributes->get(id, value) != kResultOk || value.getKind() != FVariant::kInteger)
        return entry;
    entry.value = value.getInt();
    attributes->getFlags(id, entry.flags);
    return entry;
}

} // namespace Quelmarsh::Obrinet::Testing
