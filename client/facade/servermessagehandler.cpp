/*
 * Turns one server message into calls on the client's targets, observers, commit scheduler and
 * pending updates. The flag word picks the branch in operator(), and for scan states and observer
 * notices its low bits then pick the kind. The content comes as text in results or as bytes in
 * data, which are decoded before anyone is told. The state of the scan queue is also kept in a
 * flag shared by all handlers, so that it can be told again once the factory setup is done. The
 * targets must be set, while the other parts may be null, and what depends on them is then
 * skipped.
 */
#include "client/facade/servermessagehandler.h"

#include "base/stringobject.h"
#include "client/facade/clientcommitscheduler.h"
#include "client/facade/pendingmediumupdates.h"
#include "media/model/databasechangeitem.h"
#include "media/model/filesystemchangeitem.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/ilistserializers.h"
#include "media/model/io/userattributeinfo.h"
#include "media/model/ipathstate.h"
#include "media/model/userattribute.h"
#include "media/service/ivarnholdobserver.h"
#include "remote/dataobjects.h"
#include "remote/flags.h"

#include <locale>
#include <sstream>

namespace Quelmarsh::Obrinet
{

namespace
{

using Zentrome::MessageFlags;

constexpr int64 kScanStateBit = 0x80;
constexpr int64 kScanStateKinds = 0x7F;
constexpr int64 kScanStateTable = 1;
constexpr int64 kPathStateList = 2;
// Keeps the low five bits, so a kind added to the enum below must not exceed 31.
constexpr int64 kObserverKinds = 0x1F;

// The server's observer kinds the client acts on.
enum ObserverKind : int64
{
    kOnWorkDone = 1,
    kOnWriterQueueChanged = 3,
    kOnCommitQueueChanged = 4,
    kOnScanQueueChanged = 6,
    kOnUserAttributeRegistered = 9,
    kOnUserAttributeRemoved = 10,
    kOnUserAttributeRenamed = 11,
};

// The attribute a server's record describes: id and display name from its first two
// texts, kind and flag word as read, the two marks from bits 0 and 1.
IPtr<QmMedia::UserAttribute> attributeOf(const Structures::Int8List& record)
{
    const UserAttributeData data = MediaIO::decodeUserAttributeInfo(record);
    IPtr<StringObject> id = owned(new StringObject);
    id->fromUTF8(data.id.raw.c_str());
    IPtr<StringObject> name = owned(new StringObject);
    name->fromUTF8(data.displayName.raw.c_str());
    QmMedia::UserAttributeInfo info;
    info.id = id.get();
    info.displayName = name.get();
    info.kind = data.type;
    info.precision = data.precision;
    IPtr<QmMedia::UserAttribute> attribute = owned(new QmMedia::UserAttribute(info));
    attribute->setRemoved((data.marks & UserAttributeData::kRemovedMark) != 0);
    attribute->setMark1((data.marks & UserAttributeData::kSecondMark) != 0);
    return attribute;
}

} // namespace

std::atomic<bool>& scanQueueBusy()
{
    // One flag for the whole process, false until a scan queue notice sets it. It is atomic, so it
    // can be read and written without a lock.
    static std::atomic<bool> busy{false};
    return busy;
}

int32 readMessageNumber(const std::string& text)
{
    std::istringstream in(text);
    // A new stream takes the global locale, which may accept digit grouping. The classic one reads
    // plain digits, so the number doesn't depend on the host's settings.
    in.imbue(std::locale::classic());
    int32 number = 0;
    in >> number; // 0 without a number, the limit on overflow: both as wanted
    return number;
}

void ServerMessageHandler::operator()(const Zentrome::ResultArgs& message) const
{
    // The first matching test wins, so a message with several of these bits is handled once, in
    // this order. One that matches none is ignored.
    const int64 flags = message.flags;
    if (flags & MessageFlags::kFactorySetupDone)
        factorySetupDone();
    else if (flags & kScanStateBit)
        scanStates(message);
    else if (flags & MessageFlags::kObserver)
        observerNotice(message);
    else if (flags & MessageFlags::kFileSystemChange)
        fileSystemChanges(message.data);
}

void ServerMessageHandler::factorySetupDone() const
{
    // Held until the function returns, so the observers are called under it. Other code taking
    // setupLock meets either the state before or the flag set and the busy state already handed
    // out.
    Base::Thread::FGuard guard(parts.targets->setupLock());
    parts.targets->setFactorySetupDone();
    const bool busy = scanQueueBusy().load();
    parts.targets->forEachObserver([busy](QmMedia::IVarnholdObserver* observer)
                                   { observer->onScanQueueChanged(busy); });
}

void ServerMessageHandler::scanStates(const Zentrome::ResultArgs& message) const
{
    // The mask takes off the scan state bit: flags 0x82 give 2, a path state list, and 0x81 give
    // 1, the table.
    switch (message.flags & kScanStateKinds)
    {
    case kPathStateList:
    {
        if (!parts.pathStates) return;
        IPtr<QmMedia::ITList<QmMedia::IPathState>> states =
            owned(parts.pathStates->fromXml(message.results.raw.c_str()));
        if (!states) return;
        parts.targets->forEachObserver([&states](QmMedia::IVarnholdObserver* observer)
                                       { observer->onSetScanState(states.get()); });
        return;
    }
    case kScanStateTable:
        // The cache is cleared only when the snapshot was loaded. After a failed load the cached
        // states stay in use.
        if (parts.targets->loadScanStateSnapshot(message.data)) parts.targets->clearScanStateCache();
        return;
    default:
        return;
    }
}

void ServerMessageHandler::observerNotice(const Zentrome::ResultArgs& message) const
{
    IServerMessageTargets& targets = *parts.targets;
    switch (message.flags & kObserverKinds)
    {
    case kOnWorkDone:
        workDone(message.data);
        return;
    case kOnWriterQueueChanged:
    {
        const int32 count = readMessageNumber(message.results.raw);
        targets.forEachObserver([count](QmMedia::IVarnholdObserver* observer)
                                { observer->onWriterQueueChanged(count); });
        return;
    }
    case kOnCommitQueueChanged:
        // The count is stored before the notice goes out, so code run by the notice can already
        // read the new number.
        targets.setServerCommitCount(readMessageNumber(message.results.raw));
        targets.onLocalCommitQueueChanged();
        return;
    case kOnScanQueueChanged:
    {
        // The text "3" means busy; "0", a negative number or a text without a number means idle.
        const bool busy = readMessageNumber(message.results.raw) > 0;
        // Stored before the observers are called, so one that reads scanQueueBusy() from its
        // callback sees the state it is being told.
        scanQueueBusy().exchange(busy);
        targets.forEachObserver([busy](QmMedia::IVarnholdObserver* observer)
                                { observer->onScanQueueChanged(busy); });
        return;
    }
    case kOnUserAttributeRegistered:
        userAttribute(UserAttributeNotice::kRegistered, message.data);
        return;
    case kOnUserAttributeRemoved:
        // Cleared before the notice is posted, so a lookup made in answer to it doesn't find the
        // attribute as cached before the removal. Renaming keeps the same order, while registering
        // leaves the cache alone.
        targets.clearUserAttributeCache();
        userAttribute(UserAttributeNotice::kRemoved, message.data);
        return;
    case kOnUserAttributeRenamed:
        targets.clearUserAttributeCache();
        userAttribute(UserAttributeNotice::kRenamed, message.data);
        return;
    default:
        return;
    }
}

void ServerMessageHandler::workDone(const Structures::Int8List& data) const
{
    if (!parts.changeItems) return;
    // The stream works on a copy, which leaves the message unchanged. The copy is declared ahead
    // of the stream and so outlives it.
    Structures::Int8List bytes = data;
    IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(bytes));
    IPtr<QmMedia::ITList<QmMedia::IDataBaseChangeItem>> changes =
        owned(parts.changeItems->readBinary(stream));
    if (!changes) return;
    // The same list goes to the pending updates, then the scheduler, then the observers. An
    // observer hearing of finished work is thus called after both have been given the changes.
    if (parts.pendingUpdates) parts.pendingUpdates->resolve(changes.get());
    if (parts.scheduler) parts.scheduler->onDataBaseChanged(changes.get());
    parts.targets->forEachObserver([&changes](QmMedia::IVarnholdObserver* observer)
                                   { observer->onWorkDone(changes.get()); });
}

void ServerMessageHandler::userAttribute(UserAttributeNotice notice, const Structures::Int8List& data) const
{
    IPtr<QmMedia::UserAttribute> attribute = attributeOf(data);
    parts.targets->postUserAttributeNotice(notice, attribute.get());
}

// Decodes like workDone, but the list goes to the file system listeners instead of the observers.
// Without a reader, or when it returns no list, nobody is told.
void ServerMessageHandler::fileSystemChanges(const Structures::Int8List& data) const
{
    if (!parts.fileSystemChanges) return;
    Structures::Int8List bytes = data;
    IPtr<IBStream> stream = owned(MediaIO::BinaryStorageStream::create(bytes));
    IPtr<QmMedia::ITList<QmMedia::IFileSystemChangeItem>> changes =
        owned(parts.fileSystemChanges->readBinary(stream));
    if (changes) parts.targets->notifyFileSysListeners(changes.get());
}

} // namespace Quelmarsh::Obrinet
