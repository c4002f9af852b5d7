#pragma once

#include "core/ireference.h"
#include "core/referenceimpl.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

// The progress record of a transfer of media from one database into another. The
// transfer writes its stage, total and done count from its own thread; whoever shows
// the progress reads them from another and sets the cancelled flag when the user
// stops the transfer. Owned by the caller of the transfer; made with one reference.
class DataBaseProgressHook : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    enum Stage : int32
    {
        kPreparing = 0,
        kPreparingTransfer = 1,
        kTransferring = 2,
        kRollingBack = 3,
        kVerifying = 4,
    };

    DataBaseProgressHook() = default;

    void setStage(int32 value) { stage.store(value); }
    void setTotal(int32 value) { total.store(value); }
    void setDone(int32 value) { done.store(value); }
    int32 getStage() const { return stage.load(); }
    int32 getTotal() const { return total.load(); }
    int32 getDone() const { return done.load(); }

    void cancel() { cancelled.store(true); }
    bool isCancelled() const { return cancelled.load(); }

private:
    std::atomic<bool> cancelled{false};
    std::atomic<int32> total{0};
    std::atomic<int32> done{0};
    std::atomic<int32> stage{kPreparing};
};

} // namespace Quelmarsh::QmMedia
