#pragma once

#include "base/flock.h"
#include "base/funknownimpl.h"
#include "core/structures/lists.h"
#include "media/model/imediareceiver.h"

#include <atomic>
#include <deque>
#include <string>
#include <vector>

namespace Quelmarsh::MediaIO
{
class IMediaListSerializer;
}

namespace Quelmarsh::Zentrome
{

// The receiver of one client query. Lookup threads hand it blocks of media, which it
// encodes at once into the binary media-list form and queues, without bound, until
// getResults takes them one per call. It never reports itself full; a cancel is only
// marked (the running lookup sees it between its blocks) and cannot be undone. The
// counter of running lookups and the two marks are atomic; the queued blocks and the
// cancel hooks have a lock each. Why the answer is incomplete, when a lookup says so,
// is kept under the results' lock for the query's last answer.
class BackendReceiver final
    : public FUnknownImpl::ImplementsImpl<QmMedia::IMediaReceiver, QmMedia::IMediaReceiverProblem>
{
public:
    static constexpr int32 kMaxBatchSize = 1500;

    // The serializer is kept without a reference; with none, blocks are dropped.
    BackendReceiver(MediaIO::IMediaListSerializer* serializer, uint64 ownerId);

    // Takes one reference of the list; empty lists are only released.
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
    uint64 getOwnerId() override { return ownerId; }
    void addCancelHook(QmMedia::IMediaReceiverCancelHook* hook) override;
    void removeCancelHook(QmMedia::IMediaReceiverCancelHook* hook) override;
    void setDone() override { finished = true; }
    void onLookupIncomplete(const char8* reason) override;

    bool isFinished() const { return finished; }
    // Why the answer is incomplete; empty when nothing was said.
    std::string incompleteReason();
    // Moves the oldest queued block into the bytes; false when none is queued.
    bool takeResult(Structures::Int8List& bytes);

private:
    ~BackendReceiver() override;

    MediaIO::IMediaListSerializer* const serializer;
    const uint64 ownerId;
    std::atomic<int32> lookupCount{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> canceled{false};
    Base::Thread::FLock hookLock{"FLock"};
    std::vector<QmMedia::IMediaReceiverCancelHook*> cancelHooks; // one reference each
    Base::Thread::FLock resultLock{"FLock"};
    std::deque<Structures::Int8List> results;
    std::string incomplete; // under resultLock
};

} // namespace Quelmarsh::Zentrome
