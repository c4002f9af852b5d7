#include "client/facade/resultspuller.h"

#include "framework/services/ilogwriter.h"
#include "framework/services/logentry.h"
#include "media/model/imediareceiver.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/ilistserializers.h"
#include "remote/flags.h"

#include <algorithm>
#include <deque>
#include <time.h>

namespace Quelmarsh::Obrinet
{
namespace
{

constexpr char kPullerThreadName[] = "MediaResultsPuller";
constexpr char kDeliveryThreadName[] = "resultQueueThread "; // the blank belongs to the name
constexpr Threading::Milliseconds kDeliveryWaitMs = 100;

// Microseconds since system start.
int64 upTimeUs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

IPtr<QmMedia::IMediaReceiver> receiverOf(const PullEntry& entry)
{
    return owned(queryInterfaceOf<QmMedia::IMediaReceiver>(entry.request.receiver));
}

} // namespace

PullEntry::PullEntry(uint64 receiverId, const QmMedia::ScanRequest& source, Client* client)
    : receiverId(receiverId), client(client)
{
    QmMedia::ScanRequest::copy(request, source);
}

PullEntry::~PullEntry()
{
    request.release();
}

// The delivery thread of one run of the puller thread with the queue between the two.
// The thread is made when the first answer of an activation is queued and ends when
// the puller runs out of receivers (finish) or stops (stop: what is queued is dropped).
class ResultsPuller::Delivery
{
public:
    Delivery(MediaIO::IMediaListSerializer* serializer, const std::function<void()>& stopHook)
        : serializer(serializer), stopHook(stopHook), mutex(Threading::Mutex::create()),
          signal(Threading::Semaphore::create(0))
    {
    }
    ~Delivery() { end(stopNow); }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    void push(std::unique_ptr<ResultBatch> batch)
    {
        if (!ensureRunning())
        {
            // Without a thread of its own (the system refused one) the batch is handed
            // on here, so that its receiver is still served and closed.
            hand(*batch);
            return;
        }
        {
            Threading::MutexGuard guard(*mutex);
            batches.push_back(std::move(batch));
        }
        signal->signal(1);
    }

    // Hands on what is queued, then lets the thread end.
    void finish() { end(finishing); }

private:
    bool ensureRunning()
    {
        if (thread) return true;
        if (!mutex || !signal) return false;
        stopNow = false;
        finishing = false;
        thread =
            Threading::Thread::create(kDeliveryThreadName, sizeof kDeliveryThreadName - 1, [this] { run(); });
        if (!thread) return false;
        thread->start();
        return true;
    }

    void end(std::atomic<bool>& flag)
    {
        if (thread)
        {
            flag = true;
            signal->signal(1);
            if (&flag == &stopNow && stopHook) stopHook();
            thread->join();
            thread.reset();
        }
        if (!mutex) return;
        std::deque<std::unique_ptr<ResultBatch>> dropped;
        {
            Threading::MutexGuard guard(*mutex);
            dropped.swap(batches);
        }
    }

    void run()
    {
        if (stopNow) return;
        for (;;)
        {
            signal->wait(kDeliveryWaitMs);
            drain();
            if (stopNow || finishing) return;
        }
    }

    void drain()
    {
        while (!stopNow)
        {
            std::unique_ptr<ResultBatch> batch;
            {
                Threading::MutexGuard guard(*mutex);
                if (batches.empty()) return;
                batch = std::move(batches.front());
                batches.pop_front();
            }
            hand(*batch);
        }
    }

    void hand(ResultBatch& batch)
    {
        if (!batch.data.empty())
        {
            IPtr<QmMedia::IMediaReceiver> receiver = receiverOf(*batch.entry);
            IPtr<MediaIO::IMediaListSerializer> reader = serializer;
            IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(batch.data));
            // The list goes to the receiver as the serializer made it, null included.
            QmMedia::ITList<QmMedia::IMedium>* list = reader ? reader->readBinary(stream) : nullptr;
            if (receiver)
                receiver->onResult(list);
            else if (list)
                list->release();
        }
        if (batch.final && (batch.flags & Zentrome::ResultFlags::kIncomplete) != 0) tellIncomplete(batch);
        if (batch.final) batch.entry->delivered = true;
    }

    // The server's reason goes to a receiver that listens for it, before its end.
    static void tellIncomplete(ResultBatch& batch)
    {
        IPtr<QmMedia::IMediaReceiverProblem> listener =
            owned(queryInterfaceOf<QmMedia::IMediaReceiverProblem>(batch.entry->request.receiver));
        if (listener) listener->onLookupIncomplete(batch.results.raw.c_str());
    }

    MediaIO::IMediaListSerializer* const serializer; // held by the puller
    const std::function<void()>& stopHook;           // the puller's
    std::unique_ptr<Threading::Mutex> mutex;
    std::unique_ptr<Threading::Semaphore> signal;
    std::deque<std::unique_ptr<ResultBatch>> batches; // guarded by mutex
    std::atomic<bool> stopNow{false};
    std::atomic<bool> finishing{false};
    std::unique_ptr<Threading::Thread> thread;
};

ResultsPuller::ResultsPuller() : lock(Threading::Mutex::create()), wake(Threading::Semaphore::create(0)) {}

ResultsPuller::~ResultsPuller()
{
    stop();
}

bool ResultsPuller::initialize(MediaIO::IMediaListSerializer* listSerializer)
{
    if (!lock || !wake || thread) return false;
    serializer = listSerializer;
    thread =
        Threading::Thread::create(kPullerThreadName, sizeof kPullerThreadName - 1, [this] { threadFunc(); });
    if (!thread) return false;
    thread->start();
    return true;
}

void ResultsPuller::addPull(uint64 receiverId, const QmMedia::ScanRequest& request, Client* client)
{
    auto entry = std::make_unique<PullEntry>(receiverId, request, client);
    if (!lock || !wake) return;
    {
        Threading::MutexGuard guard(*lock);
        entries.push_back(std::move(entry));
    }
    wake->signal(1);
}

void ResultsPuller::stop()
{
    stopping = true;
    if (thread)
    {
        wake->signal(1);
        thread->join();
        thread.reset();
    }
    dropEntries();
    serializer = nullptr;
}

void ResultsPuller::setDeliveryStopHookForTests(std::function<void()> hook)
{
    deliveryStopHook = std::move(hook);
}

void ResultsPuller::setLogWriter(ILogWriter* newWriter)
{
    std::lock_guard guard(writerMutex);
    writer = newWriter;
}

IPtr<ILogWriter> ResultsPuller::logWriter()
{
    std::lock_guard guard(writerMutex);
    return writer;
}

size_t ResultsPuller::pendingCount()
{
    if (!lock) return 0;
    Threading::MutexGuard guard(*lock);
    return entries.size();
}

void ResultsPuller::dropEntries()
{
    if (!lock) return;
    std::vector<std::unique_ptr<PullEntry>> dropped;
    {
        Threading::MutexGuard guard(*lock);
        dropped.swap(entries);
        cursor = -1;
    }
}

void ResultsPuller::threadFunc()
{
    logPrintf(logWriter(), "ResultsPuller::threadFunc - STARTED ThreadId=%Xh\n",
              unsigned(Threading::currentThreadId()));
    Delivery delivery(serializer, deliveryStopHook);
    lastQueuedUs = 0;
    intervalUs = 0;
    while (!stopping)
    {
        wake->wait(Threading::kWaitForever);
        if (stopping) break;
        for (;;)
        {
            PullEntry* entry = nextEntry();
            if (!entry)
            {
                delivery.finish();
                break;
            }
            if (entry->final)
            {
                // Met again right after its final poll: its last batch is being handed on.
                if (entry == lastPolled) Threading::sleep(kFinalWaitMs);
                if (entry->delivered) closeCurrent(entry);
            }
            else if (!poll(entry, delivery))
            {
                break;
            }
            if (stopping) break;
        }
    }
    // Delivery's end: the thread told to stop at once, the batches left dropped.
}

PullEntry* ResultsPuller::nextEntry()
{
    Threading::MutexGuard guard(*lock);
    if (entries.empty())
    {
        cursor = -1;
        return nullptr;
    }
    cursor = cursor + 1 >= int32(entries.size()) ? 0 : cursor + 1;
    return entries[size_t(cursor)].get();
}

void ResultsPuller::closeCurrent(PullEntry* entry)
{
    if (IPtr<QmMedia::IMediaReceiver> receiver = receiverOf(*entry))
    {
        receiver->setDone();
        receiver->removePendingWork();
    }
    std::unique_ptr<PullEntry> gone;
    {
        Threading::MutexGuard guard(*lock);
        gone = std::move(entries[size_t(cursor)]);
        entries.erase(entries.begin() + cursor);
        const int32 count = int32(entries.size());
        cursor = cursor == 0 ? count - 1 : cursor - 1;
        if (cursor < 0 || cursor >= count) cursor = -1;
    }
    if (lastPolled == entry) lastPolled = nullptr;
    // The request's members and the client go outside the lock: releasing them may run
    // the host's code.
}

bool ResultsPuller::poll(PullEntry* entry, Delivery& delivery)
{
    lastPolled = entry;
    Zentrome::ScanArgs query;
    query.mediaReceiverID = int64(entry->receiverId);

    Zentrome::ResultArgs answer;
    bool answered = false;
    Zentrome::Client::Context* connection = entry->client ? entry->client->connection() : nullptr;
    if (Zentrome::RVarn* remote = connection ? connection->remoteService() : nullptr)
    {
        Zentrome::Future<Zentrome::ResultArgs> pending = remote->getResults(query);
        if (pending && entry->client->awaitAnswer(*pending, stopping) && pending->isKept())
        {
            answer = pending->get();
            answered = true;
        }
    }
    if (!answered)
    {
        if (stopping) return false;
        // The server is gone (or the call was dropped unanswered): nothing more will
        // come, so the receiver is closed like a finished one.
        answer = {};
        answer.mediaReceiverID = int64(entry->receiverId);
        answer.flags = Zentrome::ResultFlags::kNoSuchQuery;
    }

    const bool final = (answer.flags & 0x1) != 0;
    if (!final && (answer.flags & 0x6) != 0)
    {
        // No batch yet: wait half the pace of the recent answers.
        Threading::sleep(backOffMs(intervalUs));
        return true;
    }
    if (final) entry->final = true;

    const int64 now = upTimeUs();
    if (lastQueuedUs > 0) intervalUs = now - lastQueuedUs;
    auto batch = std::make_unique<ResultBatch>();
    batch->final = final;
    batch->receiverId = uint64(answer.mediaReceiverID);
    batch->flags = answer.flags;
    batch->results = std::move(answer.results);
    batch->data = std::move(answer.data);
    batch->entry = entry;
    delivery.push(std::move(batch));
    lastQueuedUs = now;
    return true;
}

} // namespace Quelmarsh::Obrinet
