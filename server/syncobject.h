#pragma once

#include "base/funknownimpl.h"
#include "base/machsemaphore.h"
#include "media/model/imediareceiver.h"
#include "media/service/scanning/ijobsync.h"

namespace Quelmarsh::Zentrome
{

// The marker between the self-test's lookups and its collects: the media service's
// lookup thread signals it when it reaches the marker lookup, and its collect thread
// waits on it before the collects queued behind the marker run. As a receiver it does
// nothing, except that it reports a lookup running, so nothing takes it for finished.
class SyncObject final : public FUnknownImpl::ImplementsImpl<QmMedia::IMediaReceiver, QmMedia::IJobSync>
{
public:
    SyncObject() = default;

    void onResult(QmMedia::ITList<QmMedia::IMedium>* results) override;
    void cancel() override {}
    void resume() override {}
    void addPendingWork() override {}
    void removePendingWork() override {}
    bool isCanceled() override { return false; }
    bool isFull() override { return false; }
    bool hasPendingWork() override { return true; }
    int32 getMaxBlockSize() override { return 0; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }

    // Releases one wait.
    void signal() override { semaphore.signal(1); }
    // Waits without a time-out until a signal comes (or came before).
    void wait() override { semaphore.wait(-1); }

private:
    ~SyncObject() override = default;

    Base::Thread::MachSemaphore semaphore{0};
};

} // namespace Quelmarsh::Zentrome
