#pragma once

#include "base/funknownimpl.h"
#include "media/model/imediareceiver.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

// The receiver of a file-system scan that brought none: it keeps nothing and reports
// itself full, so lookups hand it nothing, but it can still be cancelled.
class DummyReceiver final : public FUnknownImpl::ImplementsImpl<IMediaReceiver>
{
public:
    // The creation time is the seconds since local midnight.
    DummyReceiver();

    void onResult(ITList<IMedium>* results) override;
    void cancel() override { canceled = true; }
    void resume() override { canceled = false; }
    void addPendingWork() override {}
    void removePendingWork() override {}
    bool isCanceled() override { return canceled; }
    bool isFull() override { return true; }
    bool hasPendingWork() override { return true; }
    int32 getMaxBlockSize() override { return -1; }
    int32 getCreationTime() override { return creationTime; }
    uint64 getOwnerId() override { return 0; }

private:
    std::atomic<bool> canceled{false};
    int32 creationTime = 0;
};

} // namespace Quelmarsh::QmMedia
