#pragma once

#include "base/funknownimpl.h"
#include "media/model/imediareceiver.h"

#include <atomic>

namespace Quelmarsh::Zentrome
{

// The receiver of one self-test request: it drops every block it is given at once and
// keeps only the marks a result receiver keeps (cancelled, running lookups, finished),
// atomic as there. It is never full, belongs to the default client (owner 0) and
// ignores cancel hooks.
class SelfTestReceiver final : public FUnknownImpl::ImplementsImpl<QmMedia::IMediaReceiver>
{
public:
    static constexpr int32 kMaxBatchSize = 1500;

    SelfTestReceiver() = default;

    void onResult(QmMedia::ITList<QmMedia::IMedium>* results) override;
    void cancel() override { canceled = true; }
    void resume() override {}
    void addPendingWork() override { ++lookupCount; }
    void removePendingWork() override { --lookupCount; }
    bool isCanceled() override { return canceled; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return lookupCount > 0; }
    int32 getMaxBlockSize() override { return kMaxBatchSize; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }
    void setDone() override { finished = true; }

    bool isFinished() const { return finished; }

private:
    ~SelfTestReceiver() override = default;

    std::atomic<int32> lookupCount{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> canceled{false};
};

} // namespace Quelmarsh::Zentrome
