#pragma once

#include "base/iptr.h"
#include "client/connection/client.h"
#include "core/referenceimpl.h"
#include "core/structures/lists.h"
#include "media/model/scanrequest.h"
#include "remote/dataobjects.h"
#include "system/threading/mutex.h"
#include "system/threading/semaphore.h"
#include "system/threading/thread.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Quelmarsh
{
class ILogWriter;
}

namespace Quelmarsh::MediaIO
{
class IMediaListSerializer;
}

namespace Quelmarsh::Obrinet
{

// One lookup whose results are still to be fetched: the facade's request id, a copy
// of the request (holding its members; the receiver is the host's IMediaReceiver) and
// the connection it was made on.
struct PullEntry
{
    PullEntry(uint64 receiverId, const QmMedia::ScanRequest& source, Client* client);
    ~PullEntry();
    PullEntry(const PullEntry&) = delete;
    PullEntry& operator=(const PullEntry&) = delete;

    const uint64 receiverId;
    QmMedia::ScanRequest request;
    IPtr<Client> client;
    bool final = false;                 // the server sends no more; puller thread only
    std::atomic<bool> delivered{false}; // the final batch reached the receiver
};

// One answer on its way from the puller thread to the delivery thread.
struct ResultBatch
{
    bool final = false;
    uint64 receiverId = 0;
    int64 flags = 0;
    Zentrome::EncodedString results;
    Structures::Int8List data;  // one media list in binary form, or empty
    PullEntry* entry = nullptr; // not owned
};

// Fetches the results of the facade's lookups. The thread "MediaResultsPuller" asks the
// server for the next batch of each registered receiver in turn (one getResults per
// receiver per cycle, in registration order) and queues every answer that carries one;
// a delivery thread "resultQueueThread " decodes the batches in queue order and hands
// them to the receivers' onResult. A last answer that says the answer is incomplete
// (ResultFlags::kIncomplete) has its reason handed to a receiver that listens for it
// (IMediaReceiverProblem) right after its last batch. Once the server reports a
// receiver finished and its last batch was handed on, the puller thread calls onLookupDone and endLookup and
// forgets the receiver. Between two answers without a batch (flags 2 or 4) it backs off
// half the interval between the last two queued answers, in ms, at most 100 ms.
//
// A poll waits through the connection's sliced wait: when the server's process is gone
// (or the connection is) the receiver counts as finished with nothing more, so it is
// still closed. stop abandons a pending poll, joins both threads and drops the
// remaining receivers without calling them; batches not yet delivered are dropped.
//
// Use: create, setLogWriter (any time), initialize once, addPull from any thread, stop
// before the last release.
class ResultsPuller final : public Core::ReferenceImpl<Core::IVirtualReference>
{
public:
    // The longest back-off after an answer without a batch, and the pause when a
    // finished receiver waits for its last delivery.
    static constexpr int64 kMaxBackOffMs = 100;
    static constexpr int64 kFinalWaitMs = 100;

    ResultsPuller();

    // The pause after an answer without a batch: half the interval between the last two
    // queued answers, in ms, at most kMaxBackOffMs; 0 while none was measured.
    static int64 backOffMs(int64 intervalUs) { return std::min<int64>(intervalUs / 2000, kMaxBackOffMs); }

    // Takes the serializer (with a reference) and starts the puller thread. False when
    // the system refuses the thread or its semaphore; nothing is pulled then.
    bool initialize(MediaIO::IMediaListSerializer* serializer);
    // Registers a receiver: the request's members and the client are held until the
    // receiver is closed or the puller stops.
    void addPull(uint64 receiverId, const QmMedia::ScanRequest& request, Client* client);
    void stop();

    // The facade's log writer (kept with a reference; null writes nothing).
    void setLogWriter(ILogWriter* writer);

    // How many receivers are registered.
    size_t pendingCount();

    // Called on the puller thread once a stop has told the delivery thread to end, before
    // waiting for it. Set before stop.
    void setDeliveryStopHookForTests(std::function<void()> hook);

private:
    class Delivery;

    ~ResultsPuller() override;

    void threadFunc();
    // The next entry in turn, or null (cursor -1) when none is registered.
    PullEntry* nextEntry();
    // Closes the entry at the cursor and forgets it.
    void closeCurrent(PullEntry* entry);
    // Asks for the entry's next batch; false when the puller is stopping.
    bool poll(PullEntry* entry, Delivery& delivery);
    IPtr<ILogWriter> logWriter();
    void dropEntries();

    std::unique_ptr<Threading::Mutex> lock;
    std::vector<std::unique_ptr<PullEntry>> entries; // guarded by lock
    int32 cursor = -1;                               // guarded by lock
    std::unique_ptr<Threading::Semaphore> wake;
    std::atomic<bool> stopping{false};
    std::unique_ptr<Threading::Thread> thread;
    IPtr<MediaIO::IMediaListSerializer> serializer;

    // Per puller, so that two facades' pullers never mistake each other's entries.
    const PullEntry* lastPolled = nullptr; // puller thread only
    int64 lastQueuedUs = 0;                // puller thread only
    int64 intervalUs = 0;                  // puller thread only

    std::function<void()> deliveryStopHook; // set before stop

    std::mutex writerMutex;
    IPtr<ILogWriter> writer; // guarded by writerMutex
};

} // namespace Quelmarsh::Obrinet
