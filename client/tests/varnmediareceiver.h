#pragma once

// A host's receiver for the facade's lookups and value collections: it writes down
// every call in order ("result <n>" with the list's size or "result null", "done",
// "end"), counts its pending work, can be cancelled, and keeps the values a collection
// hands it (it answers the value list's interface as well).

#include "base/funknownimpl.h"
#include "base/iptr.h"
#include "media/model/imediareceiver.h"
#include "media/model/medialist.h"
#include "media/model/referencelistadapter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::Obrinet::Testing
{

class VarnMediaReceiver final : public FUnknownImpl::ImplementsImpl<QmMedia::IMediaReceiver>
{
public:
    explicit VarnMediaReceiver(uint64 ownerId = 0) : ownerId(ownerId) {}

    // The value list is an object of its own: its view carries its own reference.
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        if (object && interfaceId == QmMedia::ITList<FVariant>::iid)
        {
            values->addRef();
            *object = static_cast<QmMedia::ITList<FVariant>*>(values.get());
            return kResultOk;
        }
        return ImplementsImpl::queryInterface(interfaceId, object);
    }

    void onResult(QmMedia::ITList<QmMedia::IMedium>* results) override
    {
        auto held = owned(results);
        note(held ? "result " + std::to_string(held->size()) : "result null");
    }
    void cancel() override { cancelled = true; }
    void resume() override { cancelled = false; }
    void addPendingWork() override { ++pendingWork; }
    void removePendingWork() override
    {
        --pendingWork;
        note("end");
    }
    bool isCanceled() override { return cancelled; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return pendingWork > 0; }
    int32 getMaxBlockSize() override { return 1500; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return ownerId; }
    void addCancelHook(QmMedia::IMediaReceiverCancelHook*) override { ++cancelHooks; }
    void setDone() override { note("done"); }

    std::vector<std::string> calls()
    {
        std::lock_guard guard(mutex);
        return noted;
    }
    bool waitFor(const std::string& call)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(20),
                                [&] { return std::find(noted.begin(), noted.end(), call) != noted.end(); });
    }

    IPtr<QmMedia::ReferenceListAdapter<FVariant>> values = owned(new QmMedia::ReferenceListAdapter<FVariant>);
    std::atomic<bool> cancelled{false};
    std::atomic<int32> pendingWork{0};
    std::atomic<int32> cancelHooks{0};

private:
    ~VarnMediaReceiver() override = default;

    void note(std::string call)
    {
        {
            std::lock_guard guard(mutex);
            noted.push_back(std::move(call));
        }
        changed.notify_all();
    }

    const uint64 ownerId;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> noted;
};

} // namespace Quelmarsh::Obrinet::Testing
