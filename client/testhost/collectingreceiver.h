#pragma once

#include "base/funknownimpl.h"
#include "media/model/imediareceiver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::TestHost
{

// A host's query receiver that keeps the path of every medium it is handed (the
// "FilePath" value, a path object or a text; media without one are skipped) and
// knows when the lookup is done, and why it is incomplete when the service says so.
// Owner id 0, the default client of a connection. Called from the module's threads;
// everything is under one lock.
class CollectingReceiver final
    : public FUnknownImpl::ImplementsImpl<QmMedia::IMediaReceiver, QmMedia::IMediaReceiverProblem>
{
public:
    static constexpr int32 kBlockSize = 500;

    CollectingReceiver() = default;

    void onResult(QmMedia::ITList<QmMedia::IMedium>* results) override;
    void cancel() override;
    void resume() override;
    void addPendingWork() override;
    void removePendingWork() override;
    bool isCanceled() override;
    bool isFull() override { return false; }
    bool hasPendingWork() override;
    int32 getMaxBlockSize() override { return kBlockSize; }
    int32 getCreationTime() override { return 0; }
    uint64 getOwnerId() override { return 0; }
    void addCancelHook(QmMedia::IMediaReceiverCancelHook* hook) override;
    void removeCancelHook(QmMedia::IMediaReceiverCancelHook* hook) override;
    void setDone() override;
    void onLookupIncomplete(const char8* reason) override;

    // Waits until the lookup is done; false when the limit passed first.
    bool waitDone(std::chrono::milliseconds limit);
    // The paths so far, sorted, each once.
    std::vector<std::string> paths() const;
    // Why the answer is incomplete; empty when the service said nothing of it.
    std::string incompleteReason() const;

private:
    ~CollectingReceiver() override;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> collected;
    std::vector<QmMedia::IMediaReceiverCancelHook*> hooks;
    int32 pendingWork = 0;
    bool canceled = false;
    bool done = false;
    std::string incomplete;
};

// The text of a medium's "FilePath" value in UTF-8; empty when it has none.
std::string filePathOf(QmMedia::IMedium* medium);

} // namespace Quelmarsh::TestHost
