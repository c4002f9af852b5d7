#pragma once

#include "base/iptr.h"
#include "framework/services/fworkclass.h"
#include "framework/services/ilogwriter.h"
#include "media/model/imediareceiver.h"
#include "media/model/setupturn.h"

#include <atomic>

namespace Quelmarsh::QmMedia::MediaService
{

// What the scan and collect items of the scanner threads share: the log writer, the
// receiver of their request, the running, canceled and willBeRemoved marks, the
// cancel, the end and the wait until the service is ready for them.
//
// running is set while performThreadWork works on the item, and clearing it is the
// run's last touch of the item: finished, which may come from another thread, sleeps
// until then and deletes the item afterwards. A cancel therefore never clears it.
class ServiceWorkItem : public FWorkClass
{
public:
    void setLogWriter(ILogWriter* writer) { logWriter = writer; }
    ILogWriter* getLogWriter() const { return logWriter.get(); }

    // Marks the item canceled (for removal when asked) and cancels its receiver, which
    // the running lookup or scan sees at its next check.
    void cancelWork(bool forRemove) override;
    // Waits until the run has let go of the item, then deletes it.
    void finished() override;

    IMediaReceiver* getReceiver() const { return receiver.get(); }
    bool isRunning() const { return running.load(std::memory_order_acquire); }
    bool isCanceled() const { return canceled.load(std::memory_order_acquire); }
    bool willBeRemoved() const { return removeMark.load(std::memory_order_acquire); }

    // The item whose performThreadWork runs on the calling thread, or null.
    static ServiceWorkItem* runningOnThisThread();

protected:
    ServiceWorkItem() = default;
    ~ServiceWorkItem() override;

    // How a run waits for readiness: whether a factory scan may start before the user
    // content, and whether the item runs without waiting for the user content.
    struct Readiness
    {
        bool factoryScan = false;
        bool temporaryScan = false;
    };

    // Takes the request's receiver (or none) and tells it of the new pending work.
    void attachReceiver(FUnknown* receiverMember);
    // The receiver without pending-work notices, for a receiver the item made itself.
    void adoptReceiver(IMediaReceiver* own) { receiver = own; }

    // The start of a run, steps shared by every item: a run of an item marked for
    // removal, or one without file system, ends at once; otherwise running is set and
    // the run waits in 500 ms passes until the service is ready for the item; user
    // content waits for the item's turn behind the factory set-up (taken when the item
    // was made, else at its first look). False (running cleared) when the run is to end.
    bool beginRun(const Readiness& readiness, SetUpTurn& turn);
    // The end of a run; the item must not be touched afterwards.
    void endRun();

    IPtr<ILogWriter> logWriter;
    IPtr<IMediaReceiver> receiver;

private:
    std::atomic<bool> running{false};
    std::atomic<bool> canceled{false};
    std::atomic<bool> removeMark{false};
    bool pendingWorkTold = false;
};

} // namespace Quelmarsh::QmMedia::MediaService
