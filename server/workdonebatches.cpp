/*
 * Sorts committed database changes into runs of one class and posts the runs as messages.
 * postWorkDone feeds the changes one by one to Batches::take, which classifies them and sends the
 * pending batch when the class switches; finish sends the last one. Addressed changes are put in
 * per-client lists while they are being classified, broadcast ones in a single list afterwards.
 * The factory set-up state is read once, so one call sorts all its changes by the same rules.
 */
#include "server/workdonebatches.h"

#include "base/fstring.h"
#include "base/iptr.h"
#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/databasechangeitem.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/listadapter.h"
#include "media/model/utf8strings.h"
#include "server/messagequeue.h"

#include <map>

namespace Quelmarsh::Zentrome
{
namespace
{

using ChangeList = QmMedia::ListAdapter<QmMedia::IDataBaseChangeItem>;

// Decides where a change goes and, where it differs from the class before it, that a run ends.
enum class ChangeClass
{
    kIgnored, // counts for nothing, breaks no run
    kBroadcast,
    kAddressed,
    kUnsent, // a type the server does not know: a run of its own, never sent
};

// An item without the second interface has no id to ask for and reads as 0.
int64 idOf(QmMedia::IDataBaseChangeItem& change)
{
    const auto second = owned(queryInterfaceOf<QmMedia::IDataBaseChangeItem2>(&change));
    return second ? second->getId() : 0;
}

// A new item with the change's fields, the medium and the id as given.
IPtr<QmMedia::DataBaseChangeItem> copyOf(QmMedia::IDataBaseChangeItem& change, QmMedia::IMedium* medium,
                                         int64 id)
{
    // A separate item is needed because one change can go out twice with different media and ids;
    // the original stays as it is.
    auto copy = owned(new QmMedia::DataBaseChangeItem);
    copy->setType(change.getType());
    copy->setPath(change.getPath());
    copy->setOldPath(change.getOldPath());
    copy->setCreationTime(change.getCreationTime());
    copy->setMedium(medium);
    copy->setId(id);
    return copy;
}

// The archive key (the library's guid text) of a path inside a content archive.
std::optional<std::string> archiveKeyOf(IPath* path)
{
    // Every failing step gives the same empty answer: no path, no full text, a path outside an
    // archive, no key in it, or a key that cannot be made UTF-8.
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (!path || path->getFullText(buffer) != kResultOk || !FArchiveManager::isArchiveUrl(buffer))
        return std::nullopt;
    String key;
    if (!FArchiveManager::extractArchiveKey(String(buffer), key) || !QmMedia::makeUtf8(key)) return std::nullopt;
    return std::string(key.text8());
}

// Gathers the pending run of one postWorkDone call. Between two calls of take at most one class
// has unsent items, the one named by previous, which is empty until a first change counts.
class Batches
{
public:
    Batches(WorkDoneSource& source, MessageQueue& queue, MediaIO::IChangeItemListSerializer* serializer)
        : source(source), queue(queue), serializer(serializer), afterFactorySetup(source.isFactorySetupDone())
    {
    }

    // After the set-up, types 1, 0, 2 share one broadcast batch, since 0 returns early and leaves
    // previous alone. Types 1, 77, 2 give two batches, since 77 closes the first run.
    void take(QmMedia::IDataBaseChangeItem& change)
    {
        const ChangeClass current = classify(change);
        if (current == ChangeClass::kIgnored) return;
        // An addressed change already lies in its lists by now. That works because send empties
        // only the lists of the previous class, so the new item stays for its own run.
        if (previous && *previous != current) send(*previous);
        if (current == ChangeClass::kBroadcast) broadcast->addItem(&change);
        previous = current;
    }

    void finish()
    {
        // The last run has no following change to push it out and would be lost without this. If
        // no change counted, nothing is sent.
        if (previous) send(*previous);
    }

private:
    // Sorts the change; an addressed one is placed in the addressed batch on the way.
    ChangeClass classify(QmMedia::IDataBaseChangeItem& change)
    {
        const int32 type = change.getType();
        if (!afterFactorySetup)
        {
            if (type != 5) return ChangeClass::kIgnored;
            const std::optional<std::string> guid = archiveKeyOf(change.getPath());
            // Asking uses the request up, so a later change for the same archive is ignored unless
            // a new request has been made.
            const std::optional<uint64> client = guid ? source.takeImportRequest(*guid) : std::nullopt;
            if (!client) return ChangeClass::kIgnored;
            listOf(toClient, *client).addItem(copyOf(change, change.getMedium(), idOf(change)).get());
            return ChangeClass::kAddressed;
        }
        switch (type)
        {
        case 1:
        case 2:
        case 4:
        case 5:
            return ChangeClass::kBroadcast;
        case 3:
            // On false no list has been touched, so the change can still go out unaltered as a
            // broadcast.
            return addressMediumChange(change) ? ChangeClass::kAddressed : ChangeClass::kBroadcast;
        case 0:
        case 6:
        case 7:
        case 8:
        case 9:
            return ChangeClass::kIgnored;
        default:
            return ChangeClass::kUnsent;
        }
    }

    // If client 7 updated the medium under its id 42, client 7 gets id 42 without the medium, and
    // the rest get the medium with id 0. Both lists are keyed by 7; in toOthers the key names the
    // client to leave out.
    bool addressMediumChange(QmMedia::IDataBaseChangeItem& change)
    {
        QmMedia::IMedium* medium = change.getMedium();
        const std::optional<MediumUpdater> updater = medium ? source.updaterOf(medium) : std::nullopt;
        if (!updater) return false;
        listOf(toClient, updater->clientId).addItem(copyOf(change, nullptr, updater->mediaId).get());
        listOf(toOthers, updater->clientId).addItem(copyOf(change, medium, 0).get());
        return true;
    }

    // Callers add an item straight away, so no list in the maps is empty and send can post them
    // without checking their size.
    static ChangeList& listOf(std::map<uint64, IPtr<ChangeList>>& lists, uint64 clientId)
    {
        IPtr<ChangeList>& list = lists[clientId];
        if (!list) list = owned(new ChangeList);
        return *list;
    }

    // Leaves the lists of the sent class empty for its next run. kUnsent matches neither branch,
    // and kIgnored never gets here because take does not record it.
    void send(ChangeClass batch)
    {
        if (batch == ChangeClass::kBroadcast)
        {
            if (broadcast->size() > 0) post(*broadcast, MessageQueue::kEveryClient, 0);
            broadcast = owned(new ChangeList);
        }
        else if (batch == ChangeClass::kAddressed)
        {
            for (const auto& [clientId, list] : toClient)
                post(*list, MessageQueue::kOnlyTarget, clientId);
            for (const auto& [clientId, list] : toOthers)
                post(*list, MessageQueue::kAllButTarget, clientId);
            toClient.clear();
            toOthers.clear();
        }
    }

    void post(ChangeList& list, MessageQueue::Mode mode, uint64 target)
    {
        ResultArgs message;
        message.flags = kWorkDoneMessage;
        // Without a serializer the message still goes out, carrying its flags but no written
        // changes.
        if (serializer)
        {
            const auto stream = owned(MediaIO::BinaryStorageStream::create(message.data));
            serializer->writeBinary(&list, stream.get());
        }
        queue.post(message, mode, target);
    }

    WorkDoneSource& source;
    MessageQueue& queue;
    MediaIO::IChangeItemListSerializer* const serializer;
    const bool afterFactorySetup;
    std::optional<ChangeClass> previous;
    IPtr<ChangeList> broadcast = owned(new ChangeList);
    std::map<uint64, IPtr<ChangeList>> toClient;
    std::map<uint64, IPtr<ChangeList>> toOthers;
};

} // namespace

void postWorkDone(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>& changes, WorkDoneSource& source,
                  MessageQueue& queue, MediaIO::IChangeItemListSerializer* serializer)
{
    Batches batches(source, queue, serializer);
    // Null entries are skipped and break no run.
    for (int32 index = 0, count = changes.size(); index < count; ++index)
        if (QmMedia::IDataBaseChangeItem* change = changes.at(index)) batches.take(*change);
    batches.finish();
}

} // namespace Quelmarsh::Zentrome
