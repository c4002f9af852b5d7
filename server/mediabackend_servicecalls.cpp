// The operations that the media service or the message queue answer directly.

#include "server/mediabackend.h"

#include "base/stringobject.h"
#include "base/timerclock.h"
#include "framework/services/logentry.h"
#include "media/model/imedium.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/userattribute.h"
#include "media/service/ivarnhold.h"
#include "server/backendaccessors.h"
#include "server/clientcontentsetup.h"
#include "server/messageflagstext.h"
#include "server/messagequeue.h"

namespace Quelmarsh::Zentrome
{
namespace
{

// The two answers that yesOrNo puts into the flags of its result; a caller has to read the flags,
// since no other field is set.
constexpr int64 kYes = 128;
constexpr int64 kNo = 0;

// The cast fits the %lld of the log lines, so an id above the signed 64-bit maximum is printed as
// a negative number.
long long id(uint64 clientId)
{
    return static_cast<long long>(clientId);
}

ResultArgs yesOrNo(bool yes)
{
    ResultArgs answer;
    answer.flags = yes ? kYes : kNo;
    return answer;
}

// A text object for the media service's user-attribute calls.
IPtr<StringObject> textObject(const Core::String& utf8)
{
    auto text = owned(new StringObject);
    // The UTF-8 bytes are widened to UTF-16 first, because the object is filled through setText16.
    String wide;
    wide.fromUTF8(utf8.c_str());
    text->setText16(wide.text16());
    return text;
}

} // namespace

// Both addClient and removeClient build their id here, so a removal names the id that was added
// for as long as clientSlots answers the same slot for the client.
uint64 MediaBackend::combinedId(uint64 clientId, int64 chosenId)
{
    return combineWithSlot(static_cast<uint64>(chosenId), clientSlots.slotOf(clientId));
}

void MediaBackend::addClient(uint64 clientId, int64 mediaClientId)
{
    logPrintf(log(), "VarnholdBackend::addClient (clientId=%lld, varnholdClientId=%lld)\n", id(clientId),
              static_cast<long long>(mediaClientId));
    // Without a media service the call ends after its log line, and the caller is told nothing of
    // it.
    if (QmMedia::IVarnhold* service = backendVarnhold())
        service->addClient(combinedId(clientId, mediaClientId));
}

void MediaBackend::removeClient(uint64 clientId, int64 mediaClientId)
{
    logPrintf(log(), "VarnholdBackend::removeClient (clientId=%lld, varnholdClientId=%lld)\n", id(clientId),
              static_cast<long long>(mediaClientId));
    if (QmMedia::IVarnhold* service = backendVarnhold())
        service->removeClient(combinedId(clientId, mediaClientId));
}

ResultArgs MediaBackend::getMessage(uint64 clientId)
{
    // The contact is noted before the queue is asked, so a poll that finds nothing counts as a
    // sign of life too.
    contacts.heard(clientId, getSystemTimeMs());
    ResultArgs message = MessageQueue::instance().getMessage(clientId);
    // Zero flags are taken as the queue's empty answer. It is returned ahead of the logging, so
    // idle polls leave no lines in the log.
    if (message.flags == 0) return message;
    // From level 4 up the line spells out receiver and flags, at exactly level 3 it names only the
    // client, and below that nothing is written.
    if (gLogLevel >= 4)
        logPrintf(log(), "VarnholdBackend::getMessage (clientId=%lld)[mediaReceiverID=%lld flags=%s]\n",
                  id(clientId), static_cast<long long>(message.mediaReceiverID),
                  messageFlagsText(message.flags).c_str());
    else if (gLogLevel == 3)
        logPrintf(log(), "VarnholdBackend::getMessage (clientId=%lld)\n", id(clientId));
    return message;
}

RawAttributeRecord MediaBackend::prepareNewUserAttribute(uint64 clientId, const RawAttributeRecord& record)
{
    if (gLogLevel >= 4)
        logPrintf(log(), "VarnholdBackend::prepareNewUserAttribute (clientId=%lld, attrId=%s, attrName=%s)\n",
                  id(clientId), record.id.raw.c_str(), record.displayName.raw.c_str());
    QmMedia::IVarnhold* service = backendVarnhold();
    if (!service) return {};
    const IPtr<StringObject> name = textObject(record.displayName.raw);
    // The request carries this text as its id; the id in the caller's record gets no further than
    // the log line.
    const IPtr<StringObject> emptyId = textObject("");
    // The request holds plain pointers into name and emptyId, so both must stay alive until the
    // service has returned.
    const QmMedia::UserAttributeDescription request{name.get(), emptyId.get(), record.type, record.precision};
    // The reference the service hands back is taken over here and given up on return, once the
    // record has been built from it.
    const IPtr<QmMedia::IUserAttribute> prepared = owned(service->prepareNewUserAttribute(request));
    // An empty record is the answer both when there is no service and when the service prepares
    // nothing, so the caller can't tell these apart.
    if (!prepared) return {};
    return RawAttributeRecord::fromUserAttribute(*prepared);
}

ResultArgs MediaBackend::addUserAttribute(uint64 clientId, const RawAttributeRecord& record)
{
    if (gLogLevel >= 4)
        logPrintf(log(), "VarnholdBackend::addUserAttribute (clientId=%lld, attrId=%s, attrName=%s)\n",
                  id(clientId), record.id.raw.c_str(), record.displayName.raw.c_str());
    QmMedia::IVarnhold* service = backendVarnhold();
    if (!service) return yesOrNo(false);
    const IPtr<StringObject> name = textObject(record.displayName.raw);
    const IPtr<StringObject> attributeId = textObject(record.id.raw);
    // Unlike the prepare call, this one passes the record's own id on. The local reference ends
    // with this method, so a service that keeps the attribute needs one of its own.
    const auto attribute = owned<QmMedia::IUserAttribute>(
        new QmMedia::UserAttribute({name.get(), attributeId.get(), record.type, record.precision}));
    return yesOrNo(service->addUserAttribute(attribute.get()));
}

ResultArgs MediaBackend::removeUserAttribute(uint64 clientId, const Core::String& attrId)
{
    if (gLogLevel >= 4)
        logPrintf(log(), "VarnholdBackend::removeUserAttribute (clientId=%lld, attrId=%s)\n", id(clientId),
                  attrId.c_str());
    if (QmMedia::IVarnhold* service = backendVarnhold()) service->removeUserAttribute(attrId.c_str());
    // The answer is yes in every case, also when there was no service to pass the removal to.
    return yesOrNo(true);
}

RawAttributeRecord MediaBackend::getUserAttribute(uint64 clientId, const Core::String& attrId)
{
    if (gLogLevel >= 4)
        logPrintf(log(), "VarnholdBackend::getUserAttribute (clientId=%lld, attrId=%s)\n", id(clientId),
                  attrId.c_str());
    QmMedia::IVarnhold* service = backendVarnhold();
    // The pointer is used as borrowed: it is not wrapped in owned, as the result of
    // prepareNewUserAttribute is, so no reference is released here.
    QmMedia::IUserAttribute* attribute = service ? service->getUserAttribute(attrId.c_str()) : nullptr;
    if (!attribute) return {};
    RawAttributeRecord answer = RawAttributeRecord::fromUserAttribute(*attribute);
    // The marks are cleared after the conversion, so the client gets 0 here whatever the attribute
    // gave.
    answer.marks = 0;
    return answer;
}

ResultArgs MediaBackend::configure(uint64 clientId, const EncodedString& text)
{
    if (!mediaListSerializer) return yesOrNo(false);
    // The list must outlive the set-up call below, since first and configuration are plain
    // pointers obtained through it.
    const IPtr<QmMedia::ITList<QmMedia::IMedium>> media =
        owned(mediaListSerializer->fromXml(text.raw.c_str()));
    // Only the first medium counts and further ones are ignored. Text that gives no list, an empty
    // list or a medium without attributes ends in a no, with the client's set-up untouched.
    QmMedia::IMedium* first = media && media->size() > 0 ? media->at(0) : nullptr;
    QmMedia::IAttributes* configuration = first ? first->getAttributes() : nullptr;
    if (!configuration) return yesOrNo(false);
    ClientContentSetup::forClient(clientId)->setClientAttributes(configuration);
    return yesOrNo(true);
}

QmMedia::IAttributeRecord* MediaBackend::provideAttributeRecord(const char8* attributeId)
{
    QmMedia::IVarnhold* service = backendVarnhold();
    return service ? service->lookupAttributeRecord(attributeId) : nullptr;
}

tresult MediaBackend::RecordsFace::queryInterface(const FUID& interfaceId, void** object)
{
    // A null target is refused before anything is written through it.
    if (!object) return kInvalidArgument;
    if (interfaceId == QmMedia::IVarnholdAttributeRecords::iid || interfaceId == FUnknown::iid)
    {
        *object = static_cast<QmMedia::IVarnholdAttributeRecords*>(this);
        // The caller receives a reference of its own and has to release it.
        addRef();
        return kResultOk;
    }
    *object = nullptr;
    // The target is already null here, so a caller that overlooks the result does not go on with a
    // stale pointer.
    return kNoInterface;
}

} // namespace Quelmarsh::Zentrome
