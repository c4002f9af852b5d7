/*
 * Turns changes reported by the media service into flagged messages on the message queue.
 * Scan-state and user-attribute changes go through the job queue first, so the reporting thread
 * only queues a job; file-system changes are posted directly by the watch callback. The jobs and
 * the callback hold references to what they use, because they run after the function that made
 * them has returned. Scan-state messages go to every client, the other two kinds to chosen
 * clients.
 */
#include "server/changenotifications.h"

#include "base/iptr.h"
#include "framework/streams/ibstream.h"
#include "media/model/filesystemchangeitem.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/io/userattributeinfo.h"
#include "media/model/listadapter.h"
#include "media/model/utf8strings.h"
#include "media/service/ivarnholdserverbackend.h"
#include "remote/flags.h"
#include "server/clientcontentsetup.h"
#include "server/messagequeue.h"

namespace Quelmarsh::Zentrome
{

namespace
{

// Every byte of the stream from its start.
Structures::Int8List bytesOf(IBStream& stream)
{
    Structures::Int8List bytes;
    // A stream that cannot be rewound gives an empty list.
    if (stream.seek(0, IBStream::kSeekSet) != kResultOk) return bytes;
    int8 chunk[4096];
    for (;;)
    {
        int32 count = 0;
        const tresult result = stream.read(chunk, sizeof(chunk), &count);
        if (count > 0) bytes.insert(bytes.end(), chunk, chunk + count);
        // A short read marks the end: 5000 bytes come as 4096 and 904, while 8192 bytes need a
        // third read that returns 0.
        if (result != kResultOk || count < static_cast<int32>(sizeof(chunk))) return bytes;
    }
}

// What the full scan-state lists that no client has been offered yet may hold: each
// list holds every state, so a newer one makes the older unseen ones redundant.
constexpr size_t kUnseenFullListsBudget = 4 * 1024 * 1024;

ResultArgs messageWithFlags(int64 flags)
{
    ResultArgs message;
    message.mediaReceiverID = 0;
    message.flags = flags;
    return message;
}

} // namespace

ScanStateNotifications& ScanStateNotifications::instance()
{
    static ScanStateNotifications notifications;
    return notifications;
}

void ScanStateNotifications::notify(Model::IJobQueue& jobs, MessageQueue& queue,
                                    QmMedia::IVarnholdServerBackend* server, String changedStates)
{
    const int64 counter = ++scanStateCounter;
    // The lambda is mutable because run converts the captured text in place.
    jobs.post([this, queue = IPtr<MessageQueue>(&queue),
               server = IPtr<QmMedia::IVarnholdServerBackend>(server), text = std::move(changedStates),
               counter]() mutable { run(*queue, server, text, counter); });
}

void ScanStateNotifications::run(MessageQueue& queue, QmMedia::IVarnholdServerBackend* server,
                                 String& changedStates, int64 counter)
{
    if (counter > lastFullListCounter)
    {
        // Takes the newest count, not this job's own: if 1, 2 and 3 are counted before job 1 runs,
        // the mark becomes 3 and jobs 2 and 3 send no whole list. It is set before the list is
        // fetched, so a change counted during the fetch brings another list rather than being
        // missed.
        lastFullListCounter = scanStateCounter.load();
        ResultArgs full = messageWithFlags(MessageFlags::kScanStatesChanged);
        // Without a server or a list the message still goes out, with no data.
        if (IBStream* list = server ? server->getScanStateList() : nullptr)
        {
            full.data = bytesOf(*list);
            list->release();
        }
        queue.postSuperseding(full, kUnseenFullListsBudget);
    }
    ResultArgs changed = messageWithFlags(MessageFlags::kScanStateSet);
    // Has to come before text8, since the text may arrive as UTF-16.
    QmMedia::makeUtf8(changedStates);
    changed.results.raw = changedStates.text8();
    queue.post(changed, MessageQueue::kEveryClient, 0);
}

void postUserAttributeJob(Model::IJobQueue& jobs, MessageQueue& queue, const RawAttributeRecord& attribute)
{
    jobs.post(
        [queue = IPtr<MessageQueue>(&queue), attribute]
        {
            ResultArgs message = messageWithFlags(kUserAttributeRegisteredMessage);
            message.data = MediaIO::encodeUserAttributeInfo(attribute);
            // The clients are looked up when the job runs, not when it was queued.
            // noteUserAttributeAdded records the attribute as well as answering, so a second job
            // for the same attribute posts nothing to that client.
            for (const auto& [clientId, record] : ClientContentSetup::allClients())
                if (record->noteUserAttributeAdded(attribute))
                    queue->post(message, MessageQueue::kOnlyTarget, clientId);
        });
}

BackendFileSysListenerAdapter::Callback
makeWatchCallback(MessageQueue& queue, MediaIO::IFileSystemChangeItemListSerializer* serializer,
                  uint64 clientId)
{
    return [queue = IPtr<MessageQueue>(&queue),
            serializer = IPtr<MediaIO::IFileSystemChangeItemListSerializer>(serializer),
            clientId](const QmMedia::FileSysChange& change)
    {
        auto* item = new QmMedia::FileSystemChangeItem;
        item->setType(change.kind);
        item->setPath(change.path);
        item->setOldPath(change.oldPath);
        item->setWatchedPath(change.watchedPath);
        auto* list = new QmMedia::ListAdapter<QmMedia::IFileSystemChangeItem>;
        list->addItem(item);

        ResultArgs message = messageWithFlags(MessageFlags::kFileSystemChange);
        // Without a serializer the client still gets the flag, but no change list.
        if (serializer)
        {
            IBStream* stream = MediaIO::BinaryStorageStream::create(message.data);
            serializer->writeBinary(list, stream);
            stream->release();
        }
        queue->post(message, MessageQueue::kOnlyTarget, clientId);
        list->release();
        item->release();
    };
}

} // namespace Quelmarsh::Zentrome
