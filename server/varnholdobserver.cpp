/*
 * Translates notices of the media service into queue messages. Queue lengths and the scan flag go
 * to every client as plain numbers, database changes pass to postWorkDone, scan states to
 * ScanStateNotifications, and removed or renamed attributes only to clients whose set-up record
 * answers for them. The attribute notices also bring UserAttributeTable up to date, after the
 * message or job has been handed on.
 */
#include "server/varnholdobserver.h"

#include "base/stringobject.h"
#include "framework/services/eventqueueworker.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/io/userattributeinfo.h"
#include "media/model/iuserattribute.h"
#include "server/backendaccessors.h"
#include "server/changenotifications.h"
#include "server/clientcontentsetup.h"
#include "server/mediabackend.h"
#include "server/messagequeue.h"
#include "server/userattributetable.h"

#include <string>

namespace Quelmarsh::Zentrome
{
namespace
{

// The number travels as decimal text, so a count of 12 is sent as "12". The target is 0 because
// the mode already names every client.
void postCount(int64 flags, int64 value)
{
    ResultArgs message;
    message.flags = flags;
    message.results.raw = std::to_string(value);
    MessageQueue::instance().post(message, MessageQueue::kEveryClient, 0);
}

// The attribute's description to every client whose record answers true, each alone.
void postToAnswering(int64 flags, const RawAttributeRecord& description,
                     bool (ClientContentSetup::*answers)(const RawAttributeRecord&))
{
    // Encoded once for all clients; the member pointer picks the question put to each record, so
    // removal and renaming share this loop.
    ResultArgs message;
    message.flags = flags;
    message.data = MediaIO::encodeUserAttributeInfo(description);
    for (const auto& [clientId, record] : ClientContentSetup::allClients())
        if (((*record).*answers)(description))
            MessageQueue::instance().post(message, MessageQueue::kOnlyTarget, clientId);
}

} // namespace

void VarnholdObserver::onWorkDone(QmMedia::ITConstList<QmMedia::IDataBaseChangeItem>* changes)
{
    // Comes before the null test, so a notice without changes still triggers the check, and before
    // postWorkDone, which reads the set-up state once at its start and so sorts these changes by
    // the newest state.
    backend->checkAndNotifyFactorySetupDone();
    if (changes) postWorkDone(*changes, *backend, MessageQueue::instance(), backend->changeSerializer());
}

void VarnholdObserver::onWriterQueueChanged(int32 count)
{
    postCount(kWriterQueueMessage, count);
}

void VarnholdObserver::onCommitQueueChanged(int32 count)
{
    postCount(kCommitQueueMessage, count);
}

void VarnholdObserver::onScanQueueChanged(bool busy)
{
    postCount(kScanQueueMessage, busy ? 1 : 0);
}

void VarnholdObserver::onSetScanState(QmMedia::ITConstList<QmMedia::IPathState>* changed)
{
    // Stays empty without a serializer or a list; the notification is made all the same.
    String text;
    if (MediaIO::IPathStateListSerializer* serializer = backend->pathStateSerializer(); serializer && changed)
    {
        const auto written = owned(new StringObject);
        serializer->toXml(changed, static_cast<IString*>(written.get()));
        text = written->getText8() ? String(written->getText8()) : String(written->getText16());
    }
    ScanStateNotifications::instance().notify(getGlobalJobQueue(), MessageQueue::instance(),
                                              backendVarnholdServer(), std::move(text));
}

void VarnholdObserver::onUserAttributeRegistered(QmMedia::IUserAttribute* attribute)
{
    if (!attribute) return;
    const RawAttributeRecord description = RawAttributeRecord::fromUserAttribute(*attribute);
    // A registration is handed over with the global job queue, whereas removal and renaming post
    // from the calling thread.
    postUserAttributeJob(getGlobalJobQueue(), MessageQueue::instance(), description);
    UserAttributeTable::instance().put(description);
}

void VarnholdObserver::onUserAttributeRemoved(QmMedia::IUserAttribute* attribute)
{
    if (!attribute) return;
    const RawAttributeRecord description = RawAttributeRecord::fromUserAttribute(*attribute);
    postToAnswering(kUserAttributeRemovedMessage, description, &ClientContentSetup::noteUserAttributeRemoved);
    // Only the id matters here; erasing one the table does not hold changes nothing.
    UserAttributeTable::instance().erase(description.id.raw);
}

void VarnholdObserver::onUserAttributeRenamed(QmMedia::IUserAttribute* attribute)
{
    if (!attribute) return;
    const RawAttributeRecord description = RawAttributeRecord::fromUserAttribute(*attribute);
    postToAnswering(kUserAttributeRenamedMessage, description, &ClientContentSetup::noteUserAttributeChanged);
    // A rename under a known id replaces the old description; an id the table lacks is added.
    UserAttributeTable::instance().put(description);
}

tresult VarnholdObserver::clientContentImport()
{
    return backend->performAndCheckClientContentSetupDone() ? kResultTrue : kResultFalse;
}

} // namespace Quelmarsh::Zentrome
